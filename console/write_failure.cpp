#include "console/write_failure.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "console/plain_text.h"

namespace ltr {

namespace {

struct FailureState {
  std::mutex lock;
  std::vector<std::string> files;
  std::vector<std::string> texts;
  std::vector<bool> said;
  std::size_t printed = 0;
  std::atomic<unsigned> count{0};
};

FailureState& failures() {
  static FailureState* s = new FailureState;  // capture threads may report at exit
  return *s;
}

}  // namespace

void noteWriteFailure(const std::string& file, int error) {
  noteWriteFailureText(file, file + ": " + std::strerror(error != 0 ? error : EIO));
}

void noteWriteFailure(const std::string& output, const std::string& reason) {
  noteWriteFailureText(output, output + ": " + reason);
}

void noteWriteFailureText(const std::string& file, const std::string& text, bool alreadySaid) {
  FailureState& s = failures();
  std::lock_guard<std::mutex> g(s.lock);
  if (std::find(s.files.begin(), s.files.end(), file) != s.files.end()) return;
  s.files.push_back(file);
  s.texts.push_back(text);
  s.said.push_back(alreadySaid);
  s.count.store(static_cast<unsigned>(s.texts.size()), std::memory_order_release);
}

unsigned writeFailureCount() { return failures().count.load(std::memory_order_acquire); }

std::vector<std::string> writeFailures() {
  FailureState& s = failures();
  std::lock_guard<std::mutex> g(s.lock);
  return s.texts;
}

void printWriteFailures(std::FILE* out) {
  FailureState& s = failures();
  std::lock_guard<std::mutex> g(s.lock);
  for (; s.printed < s.texts.size(); ++s.printed)
    if (!s.said[s.printed]) std::fprintf(out, "%s\n", escapeControls(s.texts[s.printed]).c_str());
  std::fflush(out);
}

void clearWriteFailures() {
  FailureState& s = failures();
  std::lock_guard<std::mutex> g(s.lock);
  s.files.clear();
  s.texts.clear();
  s.said.clear();
  s.printed = 0;
  s.count.store(0, std::memory_order_release);
}

}  // namespace ltr
