// Audio readers: the sound-file library's formats and rates, the first
// channel of several, raw PCM from a pipe in any chunking, and the inputs
// that must give a message naming the file, or a clean end.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/audio_reader.h"

namespace ltr {
namespace {

namespace fs = std::filesystem;

fs::path tempFile(const std::string& name) {
  return fs::temp_directory_path() / ("audio-reader-" + std::to_string(::getpid()) + "-" + name);
}

// Frames of `channels` interleaved samples, each channel c holding (c+1)/4.
fs::path writeWav(const std::string& name, int rate, int channels, int frames, int format = SF_FORMAT_PCM_16) {
  const fs::path p = tempFile(name);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | format;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> x;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) x.push_back(0.25f * static_cast<float>(c + 1));
  if (frames) sf_writef_float(f, x.data(), frames);
  sf_close(f);
  return p;
}

std::vector<float> readAll(AudioReader& r, std::size_t chunk = 1000) {
  std::vector<float> all, buf(chunk);
  while (std::size_t n = r.read(buf.data(), buf.size())) all.insert(all.end(), buf.begin(), buf.begin() + static_cast<long>(n));
  return all;
}

TEST(SoundFile, FirstChannelOfSeveralScaledToOne) {
  const fs::path p = writeWav("stereo.wav", 48000, 3, 5000);
  std::string error;
  auto r = openAudioFile(p, error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->sampleRate(), 48000);
  const auto x = readAll(*r, 777);
  ASSERT_EQ(x.size(), 5000u);
  for (float v : x) ASSERT_NEAR(v, 0.25f, 1e-3f);
  EXPECT_TRUE(r->error().empty());
  fs::remove(p);
}

TEST(SoundFile, RatesAtTheLimitsOnlyAndAMessageNamingTheFile) {
  struct Row { int rate; bool ok; };
  for (const Row row : {Row{8000, true}, Row{192000, true}, Row{7999, false}, Row{192001, false}}) {
    SCOPED_TRACE(row.rate);
    const fs::path p = writeWav("rate.wav", row.rate, 1, 100);
    std::string error;
    auto r = openAudioFile(p, error);
    EXPECT_EQ(static_cast<bool>(r), row.ok);
    if (!row.ok) {
      EXPECT_EQ(error.rfind(p.string() + ": sample rate " + std::to_string(row.rate) + " Hz is outside", 0), 0u)
          << error;
    }
    fs::remove(p);
  }
}

TEST(SoundFile, EmptyTruncatedAndNotAudio) {
  std::string error;
  const fs::path empty = writeWav("empty.wav", 48000, 1, 0);
  EXPECT_FALSE(openAudioFile(empty, error));
  EXPECT_EQ(error, empty.string() + ": contains no audio");

  // Header promises 48000 frames, the file holds a few: a clean, short end.
  const fs::path full = writeWav("full.wav", 48000, 1, 48000);
  fs::resize_file(full, 44 + 2 * 300);
  auto r = openAudioFile(full, error);
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(readAll(*r).size(), 300u);

  const fs::path text = tempFile("text.wav");
  fs::resize_file(writeWav("text.wav", 48000, 1, 1), 0);
  EXPECT_FALSE(openAudioFile(text, error));
  EXPECT_EQ(error.rfind(text.string() + ": ", 0), 0u);
  EXPECT_FALSE(openAudioFile(tempFile("missing.wav"), error));
  EXPECT_EQ(error.rfind(tempFile("missing.wav").string() + ": ", 0), 0u);
  for (const auto& p : {empty, full, text}) fs::remove(p);
}

TEST(PcmStream, ChunksSplitAnywhereGiveTheSameSamples) {
  // Samples 0, 1, -1, 32767, -32768, 256 as little-endian bytes; then a
  // lone byte the writer never completed.
  const std::vector<unsigned char> bytes = {0, 0, 1, 0, 0xff, 0xff, 0xff, 0x7f, 0, 0x80, 0, 1, 0x12};
  for (std::size_t split : {1u, 2u, 3u, 5u, 13u}) {
    SCOPED_TRACE(split);
    int fd[2];
    ASSERT_EQ(::pipe(fd), 0);
    for (std::size_t i = 0; i < bytes.size(); i += split)
      ASSERT_GT(::write(fd[1], bytes.data() + i, std::min(split, bytes.size() - i)), 0);
    ::close(fd[1]);
    std::string error;
    auto r = openPcmStream(fd[0], 48000, "standard input", error);
    ASSERT_TRUE(r) << error;
    const auto x = readAll(*r, 2);
    const std::vector<float> want = {0.0f, 1.0f / 32768, -1.0f / 32768, 32767.0f / 32768, -1.0f, 256.0f / 32768};
    EXPECT_EQ(x, want);
    EXPECT_EQ(r->read(nullptr, 0), 0u);
    ::close(fd[0]);
  }
}

TEST(PcmStream, RateSetting) {
  struct Row { const char* text; bool ok; double rate; };
  for (const Row row : {Row{nullptr, true, 48000}, Row{"", true, 48000}, Row{"8000", true, 8000},
                        Row{"192000", true, 192000}, Row{"7999", false, 0}, Row{"48k", false, 0},
                        Row{"-48000", false, 0}, Row{"99999999999999999999", false, 0}}) {
    SCOPED_TRACE(row.text ? row.text : "(unset)");
    double rate = 0;
    std::string error;
    EXPECT_EQ(parseAudioRate(row.text, rate, error), row.ok);
    if (row.ok) {
      EXPECT_EQ(rate, row.rate);
    } else {
      EXPECT_NE(error.find("TRACKAUDIORATE="), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace ltr
