// Every setting both programs take from the environment, as parsed values
// (with the texts the screens print). Read once at start-up by the settings
// reader; the lower layers get their part as a plain struct of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calllog/call_log_settings.h"
#include "capture/capture_settings.h"
#include "console/colors.h"
#include "console/console_settings.h"
#include "config/web_settings.h"
#include "events/event_settings.h"
#include "recording/recording_settings.h"
#include "scanner/voice_settings.h"

namespace ltr {

struct ProgramSettings {
  bool emergencyHandling = true;  // NOEMERGENCY=1 clears it; stored only
  bool type2Lurk = false;         // TYPE2LURK
  bool trackDigital = false;      // TRACKDIGITAL; stored only
  bool filterLog = false;         // FILTERLOG
  int newRadioPriority = 51;      // NEWRADIO, 0..99
  int newGroupPriority = 0;       // NEWGROUP, 0..99
  bool fastFollow = false;        // TRACKFASTFOLLOW: calls end at their unkey
  std::uint16_t screenRows = 0;   // rows the screen set-up obtained
  std::uint16_t savedBackgroundColor = 0;  // background found at start-up, put back at exit
};

// TRACKSCANPORT, TRACKSCANBAUD, TRACKSCAN and TRACKSCANPARK.
struct ScannerSettings {
  int portNumber = 1;  // 0: no port
  std::string scanPortEnv = "COM1";
  unsigned baud = 0;  // 0: the model's default
  std::string model;  // as given; empty when unset
  bool parkDefined = false;
  double parkMhz = 0;
  // Values that mean nothing here, said when the scanner is made.
  std::vector<std::string> notices;
};

struct Settings {
  ProgramSettings program;
  ScreenColors colors;
  ScannerSettings scanner;
  CaptureSettings capture;
  ConsoleSettings console;
  EventSettings events;
  CallLogSettings calls;
  RecordingSettings recording;
  VoiceSettings voice;
  WebSettings web;
};

}  // namespace ltr
