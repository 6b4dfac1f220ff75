// Any bytes as a system file: at most 32 channels, each frequency text its
// full 11 characters, and what the writer makes of it reads back to the
// same text once hand-edited oddities are written out.
#include <cstring>
#include <string>
#include <vector>

#include "config/run_options.h"
#include "site_file_input.h"
#include "tracker/freq_list.h"
#include "tracker/freq_plan.h"
#include "tracker/tracker_switches.h"

namespace {

using ltr::fuzzing::check;

bool planAccepted(char c) {
  return c == '0' || c == '8' || c == '9' || c == 'S' || c == 's' || (c >= 'A' && c <= 'P') || (c >= 'a' && c <= 'p');
}

// A PLAN= line with a letter outside the set ends the program by design:
// such lines are turned into ones the reader ignores.
std::vector<std::uint8_t> withoutFatalPlans(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> v(data, data + size);
  for (std::size_t start = 0; start < v.size();) {
    if (v.size() - start >= 5 && std::memcmp(&v[start], "PLAN=", 5) == 0) {
      const char c = start + 5 < v.size() && v[start + 5] != '\n' ? static_cast<char>(v[start + 5]) : '\0';
      if (!planAccepted(c)) v[start] = 'p';
    }
    while (start < v.size() && v[start] != '\n') ++start;
    ++start;
  }
  return v;
}

struct Loaded {
  ltr::RunOptions options;
  ltr::TrackerSwitches switches;
  ltr::FreqPlan plan;
  ltr::SystemFileSettings settings{options, switches, plan, {}, {}};
  std::int32_t count = 0;
  char banks[9] = "????????";
  std::unique_ptr<ltr::FreqList> list;

  explicit Loaded(const std::string& path) {
    list = std::make_unique<ltr::FreqList>(path.c_str(), &count, banks, settings);
  }
  std::string text() const { return list->fileText(banks, 1, 1, nullptr, "LTR Regular"); }
  // The channels a save writes: flagged, or given a frequency by the file.
  int kept() const {
    int n = 0;
    for (int i = 0; i < count; ++i)
      n += list->channels()[i].usageFlagged() || list->channels()[i].frequencyWritten ? 1 : 0;
    return n;
  }
};

std::string readAndWrite(const std::string& path, const std::string& text, int* flagged = nullptr) {
  ltr::fuzzing::writeInput(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  Loaded l(path);
  if (flagged != nullptr) *flagged = l.count;
  return l.text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ltr::fuzzing::inputPath("sys");
  const std::vector<std::uint8_t> input = withoutFatalPlans(data, size);
  ltr::fuzzing::writeInput(path, input.data(), input.size());
  std::string first;
  int flaggedFirst = 0;
  {
    Loaded l(path);
    check(l.count >= 0 && l.count <= ltr::FreqList::kMaxChannels, "channel count");
    check(std::strlen(l.list->title()) > 0 && std::strlen(l.list->title()) < ltr::FreqList::kLineLimit, "title");
    check(std::strpbrk(l.list->title(), "\r\n") == nullptr, "title has no line end");
    for (int i = 0; i < l.count; ++i)
      check(std::strlen(l.list->channels()[i].tuning.frequencyText) == 11, "frequency text of 11");
    first = l.text();
    flaggedFirst = l.kept();
  }
  int countSecond = 0;
  const std::string second = readAndWrite(path, first, &countSecond);
  check(countSecond == flaggedFirst, "every saved channel reads back");
  // A comma among the usage flags moves where the numbers are read from,
  // once; after that the file is stable.
  const std::string third = readAndWrite(path, second);
  check(third == readAndWrite(path, third), "saved file reads back to the same text");
  std::remove(path.c_str());
  return 0;
}
