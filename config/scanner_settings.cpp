#include "config/scanner_settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "capture/comport.h"
#include "capture/platform_notice.h"
#include "config/settings.h"
#include "console/console.h"
#include "console/fatal.h"
#include "console/plain_text.h"
#include "scanner/model_table.h"
#include "scanner/models.h"

namespace ltr {

namespace {

constexpr unsigned kStandardRates[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr unsigned kFallbackRate = 9600;

bool isSet(const char* v) { return v != nullptr && v[0] != 0; }

void upperCopy(const std::string& value, char (&out)[ScannerSettingsText::kSize]) {
  std::size_t i = 0;
  for (; i < value.size() && value[i] != 0 && i + 1 < sizeof out; ++i)
    out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[i])));
  out[i] = 0;
}

void setText(char (&out)[ScannerSettingsText::kSize], const char* text) {
  std::snprintf(out, sizeof out, "%s", text);
}

Scanner* createModel(const std::string& value, comport* port, unsigned rate, ScannerSettingsText& text) {
  if (value.empty()) return nullptr;
  upperCopy(value, text.scanTypeEnv);
  const ScannerModelInfo* m = findScannerModel(text.scanTypeEnv);
  if (m == nullptr) return nullptr;
  if (m->name == "NONE") setText(text.scanTypeEnv, "None");
  return m->create(port, rate != 0 ? rate : m->defaultBaud);
}

}  // namespace

unsigned parseScanBaud(const char* value) {
  if (!isSet(value) || !std::isdigit(static_cast<unsigned char>(value[0]))) return 0;
  const unsigned long v = std::strtoul(value, nullptr, 10);
  for (unsigned r : kStandardRates)
    if (v == r) return r;
  return 0;
}

bool parseParkFrequency(const char* value, double& mhz) {
  if (!isSet(value)) return false;
  // The whole value: "85l.0" is a misspelled 851.0, not 85 MHz.
  char* end = nullptr;
  const double v = std::strtod(value, &end);
  if (end == value) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  if (!(v > 1.0) || !std::isfinite(v)) return false;
  // The tune commands read the digits at fixed places of an 8-character
  // text; a wider one (1000 MHz and up) would tune somewhere else.
  char text[16];
  if (std::snprintf(text, sizeof text, "%8.4lf", v) != 8) return false;
  mhz = v;
  return true;
}

ScannerObjects createScannerObjects(const ScannerSettings& settings, int markColor,
                                    ScannerSettingsText& text) {
  ScannerObjects out;
  for (const std::string& n : settings.notices) platformNotice(n);
  setText(text.scanPortEnv, settings.scanPortEnv.c_str());
  const unsigned rate = settings.baud;
  out.port = new (std::nothrow) comport(settings.portNumber);
  if (out.port == nullptr) fatalError("Could not create comport object");

  out.scanner = createModel(settings.model, out.port, rate, text);
  if (out.scanner == nullptr) {
    setText(text.scanTypeEnv, "ar8000");
    out.scanner = new (std::nothrow) AR8000(out.port, rate != 0 ? rate : kFallbackRate);
  }
  if (out.scanner == nullptr) {
    setText(text.scanTypeEnv, "<fail>");
    out.scanner = new (std::nothrow) NOSCANNER();
    if (out.scanner == nullptr) return out;
  }
  out.scanner->setMarkColor(markColor);

  if (settings.parkDefined) {
    ChannelTuning& park = out.scanner->parkChannel;
    std::snprintf(park.frequencyText, sizeof park.frequencyText, "cdv%8.4lf", settings.parkMhz);
    out.scanner->makeTuneCommand(park);
    out.scanner->parkDefined = 1;
  }
  return out;
}

void showPortSettings(const PortSettingsView& v) {
  restoreVideoMode();
  // The copies come from settings a TRACKENV file may hold.
  const auto shown = [](const char* t) { return escapeControls(t != nullptr ? t : ""); };
  std::printf("scanTypeEnv = %s\n", shown(v.scannerText->scanTypeEnv).c_str());
  std::printf("scanPortEnv = %s\n", shown(v.scannerText->scanPortEnv).c_str());
  std::printf("slicerPortEnv = %s\n", shown(v.slicerPortEnv).c_str());
  std::printf("slicerModeEnv = %s\n", shown(v.slicerModeEnv).c_str());
  if (v.slicerPort != nullptr) v.slicerPort->dump("Slicer Port");
  if (v.scannerPort != nullptr) v.scannerPort->dump("Scanner Port");
  std::fflush(stdout);
  waitForReturn();
}

}  // namespace ltr
