#include "slicer/trace.h"

#include <cerrno>
#include <cstring>

#include "console/write_failure.h"

namespace ltr {

std::unique_ptr<SlicerTrace> SlicerTrace::create(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  auto trace = std::unique_ptr<SlicerTrace>(new SlicerTrace(f, path));
  if (std::fputs("seconds,input,filtered,threshold,output,gate\n", f) < 0) trace->failed();
  return trace;
}

// Reported once; the trace stops at the first failed write.
void SlicerTrace::failed() {
  if (!failed_) noteWriteFailure(path_, errno);
  failed_ = true;
}

SlicerTrace::~SlicerTrace() {
  if (std::fflush(file_) != 0) failed();
  if (std::fclose(file_) != 0) failed();
}

void SlicerTrace::write(double seconds, float input, float filtered, float threshold, bool output,
                        bool gate) {
  if (failed_) return;
  if (std::fprintf(file_, "%.6f,%.6g,%.6g,%.6g,%d,%d\n", seconds, static_cast<double>(input),
               static_cast<double>(filtered), static_cast<double>(threshold), output ? 1 : 0,
               gate ? 1 : 0) < 0)
    failed();
}

}  // namespace ltr
