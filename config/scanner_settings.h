// The scanner's serial port and its one receiver object, made from
// TRACKSCANPORT, TRACKSCANBAUD, TRACKSCAN and TRACKSCANPARK, and the
// diagnostic screen of the port settings.
#pragma once

#include <cstdint>
#include <string_view>

namespace ltr {

class comport;
class Scanner;

struct ScannerSettingsText {
  static constexpr std::size_t kSize = 64;  // at most 63 characters
  char scanPortEnv[kSize] = "None";
  char scanTypeEnv[kSize] = "None";
};

struct ScannerObjects {
  comport* port = nullptr;
  Scanner* scanner = nullptr;
};

struct ScannerSettingsInput {
  // The burst monitor never reads TRACKSCANPORT: its scanner has no port.
  bool readScanPort = true;
  int markColor = 2;
};

// Pure parts, for the tests and the diagnostic screen.
int parseScanPort(const char* value, char (&portText)[ScannerSettingsText::kSize]);
unsigned parseScanBaud(const char* value);
bool parseParkFrequency(const char* value, double& mhz);

// Ends the program with "Could not create comport object" when the port
// cannot be made.
ScannerObjects createScannerObjects(const ScannerSettingsInput& in, ScannerSettingsText& text);

struct PortSettingsView {
  const ScannerSettingsText* scannerText;
  const char* slicerPortEnv;
  const char* slicerModeEnv;
  comport* slicerPort;
  comport* scannerPort;
};
void showPortSettings(const PortSettingsView& view);

}  // namespace ltr
