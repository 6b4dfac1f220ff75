#include "slicer/trace.h"

#include <cerrno>
#include <cstring>

namespace ltr {

std::unique_ptr<SlicerTrace> SlicerTrace::create(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::fputs("seconds,input,filtered,threshold,output,gate\n", f);
  return std::unique_ptr<SlicerTrace>(new SlicerTrace(f));
}

SlicerTrace::~SlicerTrace() { std::fclose(file_); }

void SlicerTrace::write(double seconds, float input, float filtered, float threshold, bool output,
                        bool gate) {
  std::fprintf(file_, "%.6f,%.6g,%.6g,%.6g,%d,%d\n", seconds, static_cast<double>(input),
               static_cast<double>(filtered), static_cast<double>(threshold), output ? 1 : 0,
               gate ? 1 : 0);
}

}  // namespace ltr
