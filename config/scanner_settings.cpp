#include "config/scanner_settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "capture/comport.h"
#include "console/console.h"
#include "console/fatal.h"
#include "scanner/model_table.h"
#include "scanner/models.h"

namespace ltr {

namespace {

constexpr unsigned kStandardRates[] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr unsigned kFallbackRate = 9600;

bool isSet(const char* v) { return v != nullptr && v[0] != 0; }

void upperCopy(const char* value, char (&out)[ScannerSettingsText::kSize]) {
  std::size_t i = 0;
  for (; value[i] != 0 && i + 1 < sizeof out; ++i)
    out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(value[i])));
  out[i] = 0;
}

void setText(char (&out)[ScannerSettingsText::kSize], const char* text) {
  std::snprintf(out, sizeof out, "%s", text);
}

Scanner* createModel(const char* value, comport* port, unsigned rate, ScannerSettingsText& text) {
  if (!isSet(value)) return nullptr;
  upperCopy(value, text.scanTypeEnv);
  const ScannerModelInfo* m = findScannerModel(text.scanTypeEnv);
  if (m == nullptr) return nullptr;
  if (m->name == "NONE") setText(text.scanTypeEnv, "None");
  return m->create(port, rate != 0 ? rate : m->defaultBaud);
}

}  // namespace

int parseScanPort(const char* value, char (&portText)[ScannerSettingsText::kSize]) {
  if (!isSet(value)) {
    setText(portText, "COM1");
    return 1;
  }
  upperCopy(value, portText);
  if (char* colon = std::strchr(portText, ':')) *colon = 0;
  static constexpr const char* kNames[] = {"COM1", "COM2", "COM3", "COM4"};
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(portText, kNames[i]) == 0) return i + 1;
  setText(portText, "None");
  return 0;
}

unsigned parseScanBaud(const char* value) {
  if (!isSet(value) || !std::isdigit(static_cast<unsigned char>(value[0]))) return 0;
  const unsigned long v = std::strtoul(value, nullptr, 10);
  for (unsigned r : kStandardRates)
    if (v == r) return r;
  return 0;
}

bool parseParkFrequency(const char* value, double& mhz) {
  if (!isSet(value)) return false;
  double v = 0;
  if (std::sscanf(value, "%lf", &v) != 1) return false;
  if (!(v > 1.0) || !std::isfinite(v)) return false;
  // The tune commands read the digits at fixed places of an 8-character
  // text; a wider one (1000 MHz and up) would tune somewhere else.
  char text[16];
  if (std::snprintf(text, sizeof text, "%8.4lf", v) != 8) return false;
  mhz = v;
  return true;
}

ScannerObjects createScannerObjects(const ScannerSettingsInput& in, ScannerSettingsText& text) {
  ScannerObjects out;
  const char* portValue = in.readScanPort ? std::getenv("TRACKSCANPORT") : "NONE";
  const int portNumber = parseScanPort(portValue, text.scanPortEnv);
  const unsigned rate = parseScanBaud(std::getenv("TRACKSCANBAUD"));
  out.port = new (std::nothrow) comport(portNumber);
  if (out.port == nullptr) fatalError("Could not create comport object");

  out.scanner = createModel(std::getenv("TRACKSCAN"), out.port, rate, text);
  if (out.scanner == nullptr) {
    setText(text.scanTypeEnv, "ar8000");
    out.scanner = new (std::nothrow) AR8000(out.port, rate != 0 ? rate : kFallbackRate);
  }
  if (out.scanner == nullptr) {
    setText(text.scanTypeEnv, "<fail>");
    out.scanner = new (std::nothrow) NOSCANNER();
    if (out.scanner == nullptr) return out;
  }
  out.scanner->setMarkColor(in.markColor);

  double mhz = 0;
  if (parseParkFrequency(std::getenv("TRACKSCANPARK"), mhz)) {
    frequencyAssignment& park = out.scanner->parkChannel;
    std::snprintf(park.frequencyText, sizeof park.frequencyText, "cdv%8.4lf", mhz);
    out.scanner->makeTuneCommand(park);
    out.scanner->parkDefined = 1;
  }
  return out;
}

void showPortSettings(const PortSettingsView& v) {
  restoreVideoMode();
  std::printf("scanTypeEnv = %s\n", v.scannerText->scanTypeEnv);
  std::printf("scanPortEnv = %s\n", v.scannerText->scanPortEnv);
  std::printf("slicerPortEnv = %s\n", v.slicerPortEnv != nullptr ? v.slicerPortEnv : "");
  std::printf("slicerModeEnv = %s\n", v.slicerModeEnv != nullptr ? v.slicerModeEnv : "");
  if (v.slicerPort != nullptr) v.slicerPort->dump("Slicer Port");
  if (v.scannerPort != nullptr) v.scannerPort->dump("Scanner Port");
  std::fflush(stdout);
  waitForReturn();
}

}  // namespace ltr
