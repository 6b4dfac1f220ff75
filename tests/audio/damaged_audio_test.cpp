// A sound file damaged in the middle or cut short: the reader says where,
// goes on where the library can decode again, and keeps every later sample
// at its own position so that later edges keep their times.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/audio_reader.h"
#include "capture/platform_notice.h"

namespace ltr {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 16000 * 20;

float original(int i) { return 0.5f * static_cast<float>(std::sin(0.01 * i) * std::cos(0.0007 * i)); }

fs::path writeFlac(const std::string& name) {
  const fs::path p = fs::temp_directory_path() / ("damaged-" + std::to_string(::getpid()) + "-" + name);
  SF_INFO info{};
  info.samplerate = 16000;
  info.channels = 1;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<float> x(kFrames);
  for (int i = 0; i < kFrames; ++i) x[static_cast<std::size_t>(i)] = original(i);
  sf_writef_float(f, x.data(), kFrames);
  sf_close(f);
  return p;
}

void overwrite(const fs::path& p, std::size_t at, std::size_t n) {
  std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  unsigned v = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    v = v * 1103515245u + 12345u;
    f.put(static_cast<char>(v >> 16));
  }
}

struct ReadBack {
  std::vector<float> samples;
  std::vector<std::string> notices;
};

ReadBack readAll(const fs::path& p) {
  const std::size_t before = platformNotices().size();
  std::string error;
  auto r = openAudioFile(p, error);
  EXPECT_TRUE(r) << error;
  ReadBack out;
  std::vector<float> buf(5000);
  while (std::size_t n = r->read(buf.data(), buf.size()))
    out.samples.insert(out.samples.end(), buf.begin(), buf.begin() + static_cast<long>(n));
  const auto all = platformNotices();
  out.notices.assign(all.begin() + static_cast<long>(before), all.end());
  return out;
}

TEST(DamagedSoundFile, GarbageInTheMiddleIsNamedAndSkippedInPlace) {
  const fs::path p = writeFlac("middle.flac");
  overwrite(p, fs::file_size(p) / 2, 3000);
  const ReadBack got = readAll(p);
  ASSERT_EQ(got.samples.size(), static_cast<std::size_t>(kFrames)) << "the damage keeps its length";
  ASSERT_EQ(got.notices.size(), 2u);
  const std::string head = p.string() + ": damaged at sample ";
  ASSERT_EQ(got.notices[0].rfind(head, 0), 0u) << got.notices[0];
  const long damagedAt = std::stol(got.notices[0].substr(head.size()));
  const std::string resumedHead = p.string() + ": decoding resumed at sample ";
  ASSERT_EQ(got.notices[1].rfind(resumedHead, 0), 0u) << got.notices[1];
  const long resumedAt = std::stol(got.notices[1].substr(resumedHead.size()));
  EXPECT_GT(damagedAt, kFrames / 4);
  EXPECT_GT(resumedAt, damagedAt);
  EXPECT_LT(resumedAt, damagedAt + 16000) << "lost more than a second";
  auto same = [&](long from, long to) {
    for (long i = from; i < to; ++i)
      if (std::abs(got.samples[static_cast<std::size_t>(i)] - original(static_cast<int>(i))) > 1e-3f)
        return i;
    return to;
  };
  EXPECT_EQ(same(0, damagedAt - 4096), damagedAt - 4096);
  EXPECT_EQ(same(resumedAt, kFrames), kFrames) << "samples after the damage sit where they belong";
  fs::remove(p);
}

TEST(DamagedSoundFile, CutShortIsNamedIntactIsSilent) {
  const fs::path p = writeFlac("short.flac");
  EXPECT_TRUE(readAll(p).notices.empty());
  fs::resize_file(p, fs::file_size(p) / 3);
  const ReadBack got = readAll(p);
  ASSERT_EQ(got.notices.size(), 1u);
  EXPECT_EQ(got.notices[0], p.string() + ": damaged at sample " + std::to_string(got.samples.size()));
  EXPECT_LT(got.samples.size(), static_cast<std::size_t>(kFrames) / 2);
  fs::remove(p);
}

}  // namespace
}  // namespace ltr
