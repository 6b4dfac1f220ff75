#include "scanner/command_set.h"

namespace ltr {

using namespace std::string_view_literals;

namespace commands {
// PCR1000 start-up depends on the baud; its class sends it.
const CommandSet kPcr1000{{}, "H100\n"sv, TuneFormat::DigitText, 0, 0, "K00"sv, "00050200\n"sv};

const CommandSet kR10{{"\xFE\xFE\x52\xE0\x06\x05\x02\xFD"sv}, {}, TuneFormat::CivBcd, 0x52, 0x05, {}, {}};
const CommandSet kR8500{{"\xFE\xFE\x4A\xE0\x06\x05\x02\xFD"sv}, {}, TuneFormat::CivBcd, 0x4A, 0x05, {}, {}};
const CommandSet kR7100{{"\xFE\xFE\x34\xE0\x06\x05\x02\xFD"sv}, {}, TuneFormat::CivBcd, 0x34, 0x05, {}, {}};
const CommandSet kR7000{{"\xFE\xFE\x08\xE0\x06\x05\x02\xFD"sv}, {}, TuneFormat::CivBcd, 0x08, 0x05, {}, {}};

const CommandSet kOpto{{"\xFE\xFE\x80\xE0\x7F\x02\xFD"sv, "\xFE\xFE\x80\xE0\x01\x05\xFD"sv},
                       "\xFE\xFE\x80\xE0\x7F\x01\xFD"sv, TuneFormat::CivBcd, 0x80, 0x00, {}, {}};
const CommandSet kOptocom{{"\xFE\xFE\x80\xE0\x7F\x18\x00\xFD"sv, "\xFE\xFE\x80\xE0\x01\x05\xFD"sv},
                          "\xFE\xFE\x80\xE0\x7F\x18\x01\xFD"sv, TuneFormat::CivBcd, 0x80, 0x00, {}, {}};
const CommandSet kFrg9600{{}, {}, TuneFormat::Frg9600, 0, 0, {}, {}};

const CommandSet kAor{{}, "EX\r"sv, TuneFormat::DigitText, 0, 0, "RF0"sv, "00\r"sv};
const CommandSet kAr8000{{"DD\r"sv, "MD1\r"sv, "AT0\r"sv, "ST012500\r"sv}, "EX\r"sv,
                         TuneFormat::DigitText, 0, 0, "RF0"sv, "00\r"sv};
const CommandSet kAr8200{{"AU1\r"sv, "AT0\r"sv, "ST012500\r"sv}, "EX\r"sv,
                         TuneFormat::DigitText, 0, 0, "RF0"sv, "00\r"sv};
const CommandSet kAr5000{{"AU1\r"sv, "AT0\r"sv}, "EX\r"sv, TuneFormat::DigitText, 0, 0, "RF0"sv, "00\r"sv};
const CommandSet kAr2700{{"AU0\r"sv, "MD1\r"sv, "AT0\r"sv}, "EX\r"sv,
                         TuneFormat::DigitText, 0, 0, "RF0"sv, "00\r"sv};

const CommandSet kAr3000{{"12.5S"sv}, {}, TuneFormat::FreqText, 0, 0, {}, "N"sv};
const CommandSet kAr3000a{{"12.5S"sv}, {}, TuneFormat::FreqText, 0, 0, {}, "N\r"sv};
const CommandSet kKenwood{{"MD4;"sv}, {}, TuneFormat::DigitText, 0, 0, "FA00"sv, "00;"sv};
const CommandSet kBc895{{"KEY01\r"sv}, {}, TuneFormat::DigitText, 0, 0, "RF0"sv, "\r"sv};

const CommandSet kVr5000{{"\x01\x01\x01\x01\x00"sv, "\x88\x53\x53\x88\x07"sv}, "\x11\x22\x33\x44\x80"sv,
                         TuneFormat::Vr5000, 0x01, 0, {}, {}};
const CommandSet kVr5000sub{{"\x01\x01\x01\x01\x00"sv, "\x88\x53\x53\x88\x37"sv}, "\x11\x22\x33\x44\x80"sv,
                            TuneFormat::Vr5000, 0x31, 0, {}, {}};
const CommandSet kNone{{}, {}, TuneFormat::None, 0, 0, {}, {}};
}  // namespace commands

namespace {

// Positions in frequencyText: 3 flags, then "%8.4f" with the point at 6.
constexpr int kDigitPositions[7] = {3, 4, 5, 7, 8, 9, 10};

bool hasPoint(const ChannelTuning& a) {
  for (char c : a.frequencyText) {
    if (c == 0) return false;
    if (c == '.') return true;
  }
  return false;
}

char placeDigit(char c) { return (c == ' ' || c == 0) ? '0' : c; }

unsigned char bcd(char hi, char lo) {
  return static_cast<unsigned char>(((hi & 0x0F) << 4) | (lo & 0x0F));
}

class CommandWriter {
 public:
  explicit CommandWriter(ChannelTuning& a) : a_(a) {}
  void put(char c) {
    if (n_ < ChannelTuning::kTuneCommandSize - 1) a_.tuneCommand[n_++] = static_cast<unsigned char>(c);
  }
  void put(std::string_view s) {
    for (char c : s) put(c);
  }
  void finishText() {
    a_.tuneCommand[n_] = 0;
    a_.tuneCommandLength = 0;
  }
  void finishBinary() { a_.tuneCommandLength = n_; }

 private:
  ChannelTuning& a_;
  std::uint32_t n_ = 0;
};

void buildCiv(const CommandSet& s, const std::array<char, 7>& d, CommandWriter& w) {
  w.put("\xFE\xFE"sv);
  w.put(static_cast<char>(s.address));
  w.put('\xE0');
  w.put(static_cast<char>(s.command));
  w.put('\0');
  w.put(static_cast<char>(bcd(d[5], d[6])));
  w.put(static_cast<char>(bcd(d[3], d[4])));
  w.put(static_cast<char>(bcd(d[1], d[2])));
  w.put(static_cast<char>(bcd('0', d[0])));
  w.put('\xFD');
  w.finishBinary();
}

void buildFrg(const std::array<char, 7>& d, CommandWriter& w) {
  w.put('\x0A');
  w.put(static_cast<char>(bcd(d[0], d[1])));
  w.put(static_cast<char>(bcd(d[2], d[3])));
  w.put(static_cast<char>(bcd(d[4], d[5])));
  w.put(static_cast<char>(bcd(d[6], '0')));
  w.finishBinary();
}

void buildVr5000(const CommandSet& s, const std::array<char, 7>& d, CommandWriter& w) {
  std::uint32_t v = 0;
  for (char c : d) v = v * 10u + static_cast<std::uint32_t>(c & 0x0F);
  v *= 10u;
  for (int shift = 24; shift >= 0; shift -= 8) w.put(static_cast<char>((v >> shift) & 0xFFu));
  w.put(static_cast<char>(s.address));
  w.finishBinary();
}

void buildFreqText(const CommandSet& s, const ChannelTuning& a, CommandWriter& w) {
  for (int i = 3; i < 11; ++i) w.put(i < 6 ? placeDigit(a.frequencyText[i]) : a.frequencyText[i]);
  w.put(s.suffix);
  w.finishText();
}

}  // namespace

bool frequencyDigits(const ChannelTuning& a, std::array<char, 7>& digits) {
  if (!hasPoint(a)) return false;
  for (int i = 0; i < 7; ++i) digits[i] = placeDigit(a.frequencyText[kDigitPositions[i]]);
  return true;
}

void buildTuneCommand(const CommandSet& set, ChannelTuning& a) {
  a.clearTuneCommand();
  std::array<char, 7> d{};
  if (set.format == TuneFormat::None || !frequencyDigits(a, d)) return;
  CommandWriter w(a);
  switch (set.format) {
    case TuneFormat::CivBcd: buildCiv(set, d, w); break;
    case TuneFormat::Frg9600: buildFrg(d, w); break;
    case TuneFormat::Vr5000: buildVr5000(set, d, w); break;
    case TuneFormat::FreqText: buildFreqText(set, a, w); break;
    case TuneFormat::DigitText:
      w.put(set.prefix);
      for (char c : d) w.put(c);
      w.put(set.suffix);
      w.finishText();
      break;
    case TuneFormat::None: break;
  }
}

}  // namespace ltr
