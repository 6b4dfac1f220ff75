#include "config/settings_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/com_port_name.h"
#include "capture/audio_reader.h"
#include "capture/iq_settings.h"
#include "config/environment.h"
#include "config/scanner_settings.h"
#include "scanner/model_table.h"

namespace ltr {

namespace {

// Null when absent.
const char* value(const char* key) { return std::getenv(key); }

bool isSet(const char* v) { return v != nullptr && *v != '\0'; }

std::string text(const char* key) {
  const char* v = value(key);
  return v != nullptr ? v : "";
}

bool squelchOff(const char* v) {
  if (v == nullptr) return false;
  const std::string s(v);
  return s == "OFF" || s == "off" || s == "0" || s == "NO" || s == "no";
}

}  // namespace

void parseIqChannels(const char* text, std::vector<double>& hz, std::vector<std::string>& notices) {
  hz.clear();
  if (!isSet(text)) return;
  const std::string all(text);
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = all.find_first_of(", \t", at);
    const std::string item = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? all.size() : end + 1;
    if (item.empty()) continue;
    errno = 0;
    char* stop = nullptr;
    const double mhz = std::strtod(item.c_str(), &stop);
    if (errno != 0 || stop == item.c_str() || *stop != '\0' || !std::isfinite(mhz) || mhz <= 1.0 || mhz >= 10000.0) {
      notices.push_back("TRACKIQCHANNELS: " + item + ": not a frequency in MHz above 1 and below 10000; left out");
      continue;
    }
    // Whole hertz: the same channel written twice is one.
    const double h = std::round(mhz * 1e6);
    if (std::find(hz.begin(), hz.end(), h) != hz.end()) continue;
    if (hz.size() == kMaxIqChannels) {
      notices.push_back("TRACKIQCHANNELS: more than " + std::to_string(kMaxIqChannels) + " channels; " + item +
                        " and those after it left out");
      return;
    }
    hz.push_back(h);
  }
}

void parseIqDiscover(const char* text, double& stepHz, std::vector<std::string>& notices) {
  stepHz = 0;
  if (!isSet(text)) return;
  std::string v;
  if (upperSettingText(text, v)) {
    if (v == "12.5" || v == "ON") stepHz = 12500;
    if (v == "25") stepHz = 25000;
    if (stepHz != 0 || v == "OFF") return;
  }
  notices.push_back(std::string("TRACKIQDISCOVER=") + text + ": expected 12.5 or 25 (kHz), ON or OFF; no search");
}

ConsoleSettings readConsoleSettings() {
  ConsoleSettings c;
  const char* v = value("TRACKCONSOLE");
  c.terminalWanted = v == nullptr || std::strcmp(v, "none") != 0;
  c.screenDumpPath = text("TRACKSCREENDUMP");
  return c;
}

// A port key naming none of COM1 to COM4 (and not NONE) falls back as the
// key table says, and says so.
void checkPortName(const char* key, const char* v, int number, std::vector<std::string>& notices,
                   const char* fallback) {
  if (number != 0 || !isSet(v)) return;
  std::string upper;
  upperSettingText(v, upper);
  if (upper == "NONE") return;
  notices.push_back(std::string(key) + "=" + v + ": names no port (COM1 to COM4, or NONE); " + fallback);
}

ScannerSettings readScannerSettings(bool readsScannerPort) {
  ScannerSettings s;
  const char* port = readsScannerPort ? value("TRACKSCANPORT") : "NONE";
  s.portNumber = comPortFromText(port, s.scanPortEnv);
  checkPortName("TRACKSCANPORT", port, s.portNumber, s.notices, "the receiver gets no port");
  s.baud = parseScanBaud(value("TRACKSCANBAUD"));
  s.model = text("TRACKSCAN");
  if (std::string upper; upperSettingText(s.model.c_str(), upper) && findScannerModel(upper) == nullptr) {
    std::string names;
    for (const ScannerModelInfo& m : scannerModels()) {
      if (!names.empty()) names += ' ';
      names += m.name;
    }
    s.notices.push_back("TRACKSCAN=" + s.model + ": no such model; using AR8000 (models: " + names + ")");
  }
  const char* park = value("TRACKSCANPARK");
  s.parkDefined = parseParkFrequency(park, s.parkMhz);
  if (!s.parkDefined && isSet(park))
    s.notices.push_back(std::string("TRACKSCANPARK=") + park +
                        ": not a frequency in MHz above 1.0 and below 1000; no park channel");
  return s;
}

CaptureSettings readCaptureSettings() {
  CaptureSettings c;
  c.slicerPinMask = slicerPinFromText(value("TRACKSLICERPIN"), &c.slicerPinText);
  c.slicerPortNumber = comPortFromText(value("TRACKSLICERPORT"), c.slicerPortEnv);
  checkPortName("TRACKSLICERPORT", value("TRACKSLICERPORT"), c.slicerPortNumber, c.notices, "no slicer port");
  c.slicerInvert = slicerInvertFromText(value("TRACKSLICERMODE"), &c.slicerModeEnv);
  c.edgeLogPath = text("TRACKEDGELOG");
  for (int n = 1; n <= 4; ++n) {
    const char* v = value(("TRACKCOM" + std::to_string(n)).c_str());
    if (isSet(v)) c.portInputs[static_cast<std::size_t>(n - 1)] = v;
  }
  const char* pace = value("TRACKPACE");
  if (!parsePace(pace, c.pace))
    c.notices.push_back(std::string("TRACKPACE=") + pace + ": expected real or fast; using real");
  const char* start = value("TRACKSTARTTIME");
  if (!parseStartTime(start, c.startSeconds)) {
    c.notices.push_back(std::string("TRACKSTARTTIME=") + start +
                        ": expected seconds since 1970, up to the end of the year 9999; using the time now");
    parseStartTime(nullptr, c.startSeconds);
  }
  if (!parseAudioRate(value("TRACKAUDIORATE"), c.audioRate, c.audioRateError)) c.audioRate = kDefaultAudioRate;
  parseIqSettings(value("TRACKIQCENTRE"), value("TRACKIQRATE"), value("TRACKIQGAIN"), value("TRACKIQPPM"),
                  value("TRACKIQFORMAT"), c.iq, c.notices);
  c.iqPpmFixed = c.iq.ppmFixed;
  parseIqChannels(value("TRACKIQCHANNELS"), c.iqChannelsHz, c.notices);
  parseIqDiscover(value("TRACKIQDISCOVER"), c.iqDiscoverStepHz, c.notices);
  c.slicer.squelch = !squelchOff(value("TRACKSLICERSQUELCH"));
  c.slicer.tracePath = text("TRACKSLICERTRACE");
  return c;
}

EventSettings readEventSettings() {
  EventSettings e;
  e.streamPath = text("TRACKEVENTS");
  e.mqttUrl = text("TRACKMQTT");
  return e;
}

CallLogSettings readCallLogSettings() {
  CallLogSettings c;
  if (const char* v = value("TRACKCALLLOG"); isSet(v)) {
    std::string upper;
    upperSettingText(v, upper);
    c.path = upper == "OFF" || upper == "NONE" || upper == "NO" || upper == "0" ? "" : v;
  }
  c.player = text("TRACKCALLPLAYER");
  return c;
}

WebSettings readWebSettings() {
  return readWebSettingsFrom(value("TRACKWEBPORT"), value("TRACKWEBADDRESS"), value("TRACKWEBTOKEN"));
}

namespace {

// A whole number from 1 to `most`; false (and 0) when unset or not one.
bool wholeNumber(const char* v, std::uint64_t most, std::uint64_t& out) {
  out = 0;
  if (!isSet(v)) return false;
  std::uint64_t n = 0;
  for (const char* p = v; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(*p - '0');
    if (n > most) return false;
  }
  if (n == 0) return false;
  out = n;
  return true;
}

}  // namespace

RecordingSettings readRecordingSettings() {
  RecordingSettings r;
  r.folder = text("TRACKRECORDDIR");
  if (const char* f = value("TRACKRECORDFORMAT"); isSet(f)) {
    std::string upper;
    upperSettingText(f, upper);
    if (upper == "FLAC") r.format = RecordingFormat::flac;
    else if (upper != "OPUS") r.notices.push_back(std::string("TRACKRECORDFORMAT=") + f + ": expected OPUS or FLAC; using OPUS");
  }
  r.soundInput = text("TRACKRECORDAUDIO");
  std::string rateError;
  if (!parseAudioRate(value("TRACKRECORDRATE"), r.soundRate, rateError)) {
    r.notices.push_back("TRACKRECORDRATE=" + text("TRACKRECORDRATE") + ": not a sample rate from 8000 to 192000; using 48000");
    r.soundRate = kDefaultAudioRate;
  }
  std::uint64_t n = 0;
  if (const char* mb = value("TRACKRECORDMAXMB"); isSet(mb)) {
    if (wholeNumber(mb, 100000000, n)) r.maxBytes = n * 1000000;
    else r.notices.push_back(std::string("TRACKRECORDMAXMB=") + mb + ": expected megabytes from 1 to 100000000; no size limit");
  }
  if (const char* days = value("TRACKRECORDMAXDAYS"); isSet(days)) {
    if (wholeNumber(days, 36500, n)) r.maxAgeDays = static_cast<std::uint32_t>(n);
    else r.notices.push_back(std::string("TRACKRECORDMAXDAYS=") + days + ": expected days from 1 to 36500; no age limit");
  }
  return r;
}

// TRACKVOICE: alsa (the default), alsa:DEVICE, none, or a file or FIFO's
// name; TRACKVOICERATE: the rate of what is written.
VoiceSettings readVoiceSettings() {
  VoiceSettings v;
  const std::string out = text("TRACKVOICE");
  std::string upper;
  upperSettingText(out.c_str(), upper);
  if (upper == "NONE") {
    v.output = VoiceSettings::Output::none;
  } else if (out.empty() || upper == "ALSA") {
    v.output = VoiceSettings::Output::alsa;
  } else if (upper.rfind("ALSA:", 0) == 0) {
    v.output = VoiceSettings::Output::alsa;
    if (out.size() > 5) v.device = out.substr(5);
  } else {
    v.output = VoiceSettings::Output::file;
    v.path = out;
  }
  const char* rate = value("TRACKVOICERATE");
  if (isSet(rate)) {
    char* end = nullptr;
    const long r = std::strtol(rate, &end, 10);
    if (end != rate && *end == '\0' && r >= 8000 && r <= 192000)
      v.rate = static_cast<double>(r);
    else
      v.notices.push_back(std::string("TRACKVOICERATE=") + rate + ": not a sample rate from 8000 to 192000; using 16000");
  }
  return v;
}

Settings readSettings(bool readsScannerPort) {
  Settings s;
  readEnvironmentFile();
  s.console = readConsoleSettings();
  configureConsole(s.console);
  readEnvironment(s.program, s.colors);
  const char* fast = value("TRACKFASTFOLLOW");
  s.program.fastFollow = fast != nullptr && fast[0] == '1';
  s.scanner = readScannerSettings(readsScannerPort);
  s.capture = readCaptureSettings();
  s.events = readEventSettings();
  s.calls = readCallLogSettings();
  s.web = readWebSettings();
  s.recording = readRecordingSettings();
  s.voice = readVoiceSettings();
  return s;
}

}  // namespace ltr
