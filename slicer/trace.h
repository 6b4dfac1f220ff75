// Per-sample trace of the software slicer, for tuning: one CSV line per
// filtered sample with the time in seconds, the decimated input, the data
// filter's output, the threshold, the comparator and the carrier gate.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace ltr {

class SlicerTrace {
 public:
  // Null when the file cannot be created; `error` then says why.
  static std::unique_ptr<SlicerTrace> create(const std::string& path, std::string& error);
  ~SlicerTrace();
  SlicerTrace(const SlicerTrace&) = delete;
  SlicerTrace& operator=(const SlicerTrace&) = delete;

  void write(double seconds, float input, float filtered, float threshold, bool output, bool gate);

 private:
  SlicerTrace(std::FILE* f, std::string path) : file_(f), path_(std::move(path)) {}
  void failed();
  std::FILE* file_;
  std::string path_;
  bool failed_ = false;
};

}  // namespace ltr
