#include "capture/capture_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "capture/com_port_name.h"

namespace ltr {

namespace {

struct PinRow {
  const char* name;
  std::uint8_t mask;
  const char* text;
};
constexpr PinRow kPins[] = {
    {"CTS", kMsrCts, "wantCTS"}, {"DSR", kMsrDsr, "wantDSR"}, {"DCD", kMsrDcd, "wantDCD"}};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool CaptureSettings::anyFileInput() const {
  for (const std::string& v : portInputs)
    if (isFileInputValue(v)) return true;
  return false;
}

bool isFileInputValue(const std::string& value) {
  return startsWith(value, "edges:") || startsWith(value, "audio:") || (startsWith(value, "iq:") && value != "iq:-");
}

std::uint8_t slicerPinFromText(const char* value, std::string* text) {
  std::string v;
  if (upperSettingText(value, v))
    for (const PinRow& p : kPins)
      if (v == p.name) {
        if (text) *text = p.text;
        return p.mask;
      }
  if (text) *text = "WantCTS";
  return kMsrCts;
}

int slicerInvertFromText(const char* value, std::string* text) {
  std::string mode;
  if (!upperSettingText(value, mode) || (mode != "NORMAL" && mode != "INVERT")) mode = "FALSE";
  if (text) *text = mode;
  return mode == "INVERT" ? 1 : 0;
}

bool parsePace(const char* text, Pace& pace) {
  if (text == nullptr || *text == '\0' || std::strcmp(text, "real") == 0) {
    pace = Pace::real;
    return true;
  }
  if (std::strcmp(text, "fast") == 0) {
    pace = Pace::fast;
    return true;
  }
  return false;
}

bool parseStartTime(const char* text, std::int64_t& seconds) {
  if (text == nullptr || *text == '\0') {
    seconds = static_cast<std::int64_t>(std::time(nullptr));
    return true;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // Years 1970 to 9999: the clock adds run time to it and the display
  // formats its year, neither of which may overflow.
  constexpr long long kLastSecondOf9999 = 253402300799LL;
  if (errno != 0 || end == text || *end != '\0' || v < 0 || v > kLastSecondOf9999) return false;
  seconds = v;
  return true;
}

}  // namespace ltr
