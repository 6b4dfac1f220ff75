#include "tracker/freq_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "config/safe_save.h"
#include "config/run_options.h"
#include "console/console.h"
#include "console/fatal.h"
#include "tracker/freq_plan.h"
#include "tracker/line_reader.h"
#include "tracker/text_scan.h"
#include "tracker/tracker_switches.h"

namespace ltr {

namespace {

constexpr int kFlagCount = 3;
constexpr int kFrequencyWidth = 8;
constexpr int kFirstChannelRow = 6, kLastChannelRow = 37;
constexpr int kMessageRow = 43;
constexpr const char* kUnnamed = "UnNamed System";
constexpr const char* kTooManyLines =
    "Only 28 Frequencies!                                                   ";

bool startsWith(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

bool isLower(char c) { return c >= 'a' && c <= 'z'; }

// The plan letters a system file may give, in the case it is stored.
bool planLetterFor(char value, char& letter) {
  if (value == 's' || (value >= 'a' && value <= 'p')) value = static_cast<char>(value - 'a' + 'A');
  if (value == '0' || value == '8' || value == '9' || value == 'S' || (value >= 'A' && value <= 'P')) {
    letter = value;
    return true;
  }
  return false;
}

void showMessage(const char* text, int color) {
  setTextColor(color);
  setTextPosition(kMessageRow, 1);
  outText(text);
}

void appendf(std::string& out, const char* fmt, auto... args) {
  char buf[160];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n > 0) out.append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

}  // namespace

FreqList::FreqList(const char* fileName, std::int32_t* channelCount, char* bankLetters,
                   SystemFileSettings& settings)
    : channelCount_(channelCount), settings_(settings) {
  settings_.runOptions.values = RunOptions().values;
  channels_.reset(new (std::nothrow) frequencyAssignment[kMaxChannels]);
  if (!channels_) fatalError("Can't allocate block of frequencies!");
  *channelCount_ = 0;
  readFile(fileName, bankLetters);
  if (title_.empty()) {
    title_ = kUnnamed;
    if (planLetter == '-') planLetter = '8';
  }
  settings_.runOptions.buildText();
}

FreqList::~FreqList() {
  const std::string blanks(kScreenColumns, ' ');
  setTextColor(settings_.look.normalColor);
  for (int row = kFirstChannelRow; row <= kLastChannelRow; ++row) {
    setTextPosition(row, 1);
    outChars(blanks.data(), blanks.size());
  }
}

void FreqList::readFile(const char* fileName, char* bankLetters) {
  InputFile in(fileName);
  readProblem_ = in.problem();
  LineReader lines(in.get(), kLineLimit);
  std::string line;
  if (!lines.next(line)) return;
  title_ = line.substr(0, line.find_first_of("\r\n"));
  bool full = false;
  while (!full && lines.next(line)) readLine(line, bankLetters, full);
}

void FreqList::readLine(const std::string& line, char* bankLetters, bool& full) {
  if (startsWith(line, "MAP=")) {
    if (bankLetters == nullptr) return;
    const std::string letters = line.substr(4, 8);
    std::memset(bankLetters, 0, 9);
    std::memcpy(bankLetters, letters.data(), std::strcspn(letters.c_str(), "\r"));
  } else if (startsWith(line, "PLAN=")) {
    setPlan(line[5]);
  } else if (startsWith(line, "OPTIONS=")) {
    settings_.switches.applyOptionLetters(line.c_str() + 8, settings_.look.normalColor);
    if (settings_.optionsApplied) settings_.optionsApplied();
  } else if (startsWith(line, "DESCR=")) {
    // Written for the reader of the file only.
  } else if (startsWith(line, "DISPOSITION=")) {
    for (std::size_t i = 12; i + 1 < line.size() && isLower(line[i]) && isLower(line[i + 1]); i += 2)
      settings_.runOptions.values[static_cast<std::size_t>(line[i] - 'a')] = line[i + 1];
  } else if (startsWith(line, "THRESHOLD=")) {
    TextScan scan(line.c_str() + 10);
    if (const auto v = scan.decimal(99)) settings_.switches.scanThreshold = static_cast<std::uint8_t>(*v);
  } else if (line.find(',') != std::string::npos) {
    readFrequencyLine(line, full);
  }
}

void FreqList::setPlan(char value) {
  if (!planLetterFor(value, planLetter)) fatalError("PLAN= values are 8, 9, 0, A - P and S");
}

bool FreqList::readFrequencyLine(const std::string& line, bool& full) {
  TextScan scan(line.c_str() + line.find(',') + 1);
  const auto number = scan.hex(4, UINT16_MAX);
  if (!number) return false;
  std::uint64_t alias = 0xFFFF, hits = 0;
  if (scan.literal(',')) {
    if (const auto a = scan.hex(4, UINT16_MAX)) {
      alias = *a;
      if (scan.literal(','))
        if (const auto h = scan.hex(0, UINT32_MAX)) hits = *h;
    }
  }
  if (*channelCount_ >= kMaxChannels) {
    showMessage(kTooManyLines, settings_.look.normalColor);
    full = true;
    return false;
  }
  // The frequency ends at the first ',' or the line end, so a short
  // hand-written one never takes the numbers into the channel's text.
  std::string frequency = line.size() > kFlagCount ? line.substr(kFlagCount, kFrequencyWidth) : std::string();
  frequency.resize(std::min(frequency.find_first_of(",\r"), frequency.size()));
  const int index = *channelCount_;
  frequencyAssignment& a = channels_[static_cast<std::size_t>(index)];
  a.initChannel(index, static_cast<std::uint16_t>(*number), static_cast<std::int16_t>(alias), frequency.c_str(),
                planLetter, settings_.plan);
  for (std::size_t i = 0; i < kFlagCount; ++i)
    a.tuning.frequencyText[i] = i < line.size() && line[i] != '\r' ? line[i] : ' ';
  a.frequencyWritten = a.hasFrequency();
  a.drawLine(settings_.look);
  a.hits = static_cast<std::uint32_t>(hits);
  *channelCount_ = index + 1;
  return true;
}

std::string FreqList::fileText(const char* bankLetters, int withAliases, int withChannels, const char* title,
                               const char* description) const {
  std::string out = title != nullptr ? title : title_;
  out += '\n';
  if (bankLetters != nullptr) appendf(out, "MAP=%.8s\n", bankLetters);
  appendf(out, "OPTIONS=%s\n", settings_.switches.optionLetters().data());
  if (planLetter != '-') appendf(out, "PLAN=%c\n", planLetter);
  out += "DESCR=";
  out += description != nullptr ? description : "";
  out += '\n';
  appendf(out, "THRESHOLD=%u\n", static_cast<unsigned>(settings_.switches.scanThreshold));
  std::string disposition;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char value = settings_.runOptions.get(letter);
    if (value != 'i') {
      disposition += letter;
      disposition += value;
    }
  }
  if (!disposition.empty()) out += "DISPOSITION=" + disposition + "\n";
  if (withChannels == 0) return out;
  for (int i = 0; i < *channelCount_; ++i) {
    const frequencyAssignment& a = channels_[static_cast<std::size_t>(i)];
    // Only what the tracker learned itself and never heard is left out.
    if (!a.usageFlagged() && !a.frequencyWritten) continue;
    const auto alias = static_cast<std::uint16_t>(withAliases != 0 ? a.aliasLcn : -1);
    appendf(out, "%.11s,%hx,%hx,%lx\n", a.tuning.frequencyText, a.lcn, alias, static_cast<unsigned long>(a.hits));
  }
  return out;
}

void FreqList::write(const char* fileName, const char* bankLetters, int withAliases, int withChannels,
                     const char* title, const char* description) const {
  if (*channelCount_ <= 0 || !readProblem_.empty()) return;
  const std::string text = fileText(bankLetters, withAliases, withChannels, title, description);
  // The old file becomes the backup only once the new one is complete.
  if (!safeSave(fileName, text).ok()) fatalError("could not open sys.txt file for write");
}

}  // namespace ltr
