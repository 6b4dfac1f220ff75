// Where the followed call's voice goes, as TRACKVOICE and TRACKVOICERATE say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/help.h"
#include "config/settings_reader.h"

namespace ltr {
namespace {

std::string shown(const VoiceSettings& v) {
  std::string s;
  switch (v.output) {
    case VoiceSettings::Output::none: s = "none"; break;
    case VoiceSettings::Output::alsa: s = "alsa " + v.device; break;
    case VoiceSettings::Output::file: s = "file " + v.path; break;
  }
  s += ' ';
  s += std::to_string(static_cast<long>(v.rate));
  for (const std::string& n : v.notices) s += " [" + n + "]";
  return s;
}

TEST(VoiceSettings, OutputAndRateFromTheKeys) {
  struct Row {
    const char* voice;
    const char* rate;
    const char* expect;
  };
  const std::vector<Row> rows = {
      {nullptr, nullptr, "alsa default 16000"},
      {"", nullptr, "alsa default 16000"},
      {"alsa", nullptr, "alsa default 16000"},
      {"ALSA:plughw:1,0", "8000", "alsa plughw:1,0 8000"},
      {"none", nullptr, "none 16000"},
      {"NONE", nullptr, "none 16000"},
      {"/tmp/voice.fifo", "48000", "file /tmp/voice.fifo 48000"},
      {"alsa:", nullptr, "alsa default 16000"},
      {"voice.raw", "16k", "file voice.raw 16000 [TRACKVOICERATE=16k: not a sample rate from 8000 to 192000; using 16000]"},
      {"voice.raw", "4000", "file voice.raw 16000 [TRACKVOICERATE=4000: not a sample rate from 8000 to 192000; using 16000]"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.voice ? r.voice : "(unset)") + " " + (r.rate ? r.rate : "(unset)"));
    ::unsetenv("TRACKVOICE");
    ::unsetenv("TRACKVOICERATE");
    if (r.voice) ::setenv("TRACKVOICE", r.voice, 1);
    if (r.rate) ::setenv("TRACKVOICERATE", r.rate, 1);
    EXPECT_EQ(shown(readVoiceSettings()), r.expect);
  }
  ::unsetenv("TRACKVOICE");
  ::unsetenv("TRACKVOICERATE");
}

TEST(VoiceSettings, TheHelpNamesTheKeysAndTheirValues) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  writeHelp(out, "talvesk", nullptr);
  std::fclose(out);
  const std::string help(text, size);
  std::free(text);
  for (const char* key : {"TRACKVOICE", "alsa:DEVICE", "S16_LE", "FIFO", "TRACKVOICERATE", "16000"})
    EXPECT_NE(help.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace ltr
