// The scanner's serial port and its one receiver object, made from the
// scanner's settings, and the diagnostic screen of the port settings.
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

struct ScannerSettings;

// TRACKSCANBAUD's rate (0: the model's default); TRACKSCANPARK's frequency.
unsigned parseScanBaud(const char* value);
bool parseParkFrequency(const char* value, double& mhz);

// Ends the program with "Could not create comport object" when the port
// cannot be made. `markColor` is the colour of the receiver's marks.
ScannerObjects createScannerObjects(const ScannerSettings& settings, int markColor,
                                    ScannerSettingsText& text);

struct PortSettingsView {
  const ScannerSettingsText* scannerText;
  const char* slicerPortEnv;
  const char* slicerModeEnv;
  comport* slicerPort;
  comport* scannerPort;
};
void showPortSettings(const PortSettingsView& view);

}  // namespace ltr
