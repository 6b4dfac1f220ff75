// IQ recordings and pipes: every raw format's scale and byte order, the
// format chosen by name or setting, SigMF metadata good and bad, a cut
// sample at the end, standard input put together across odd writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/capture_settings.h"
#include "capture/iq_format.h"
#include "capture/iq_sigmf.h"
#include "capture/iq_source.h"
#include "capture/platform_notice.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/files.h"

namespace ltr {
namespace {

using testing::TempDir;

IqSourceSettings tuned(const char* format = "") {
  IqSourceSettings s;
  s.centreHz = 851.0e6;
  s.sampleRate = 2.4e6;
  s.format = format;
  return s;
}

std::vector<IqSample> readAll(IqSource& src, std::size_t chunk = 7) {
  std::vector<IqSample> out, buf(chunk);
  for (;;) {
    const std::size_t n = src.read(buf.data(), buf.size());
    if (n == 0) return out;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
  }
}

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

std::string floats(std::initializer_list<float> v) {
  std::string s;
  for (float f : v) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(u >> (8 * i)));  // little-endian
  }
  return s;
}

void expectSamples(const std::vector<IqSample>& got, const std::vector<IqSample>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].real(), want[i].real(), 1e-6) << "sample " << i;
    EXPECT_NEAR(got[i].imag(), want[i].imag(), 1e-6) << "sample " << i;
  }
}

// Each file ends in a part of one more sample, which is dropped.
TEST(IqFile, EachFormatReadsItsScaleAndByteOrderAndDropsACutSample) {
  struct Row {
    const char* name;
    std::string data;
    std::vector<IqSample> want;
  };
  const float u = 1.0f / 127.5f;
  const Row rows[] = {
      {"a.cu8", bytes({0, 255, 127, 128, 200, 55, 9}), {{-1, 1}, {-0.5f * u, 0.5f * u}, {72.5f * u, -72.5f * u}}},
      {"a.CS8", bytes({0x80, 0x7f, 0, 0xff, 1}), {{-1, 127 / 128.0f}, {0, -1 / 128.0f}}},
      {"a.cs16", bytes({0x00, 0x80, 0xff, 0x7f, 0x01, 0x00, 0x00, 0x01, 0x34, 0x12, 0x00}),
       {{-1, 32767 / 32768.0f}, {1 / 32768.0f, 256 / 32768.0f}}},
      {"a.cf32", floats({0.5f, -0.25f, 1e-3f, 3.0f}) + bytes({1, 2, 3, 4, 5}), {{0.5f, -0.25f}, {1e-3f, 3.0f}}},
      {"a.cfile", floats({-0.125f, 0.75f}), {{-0.125f, 0.75f}}},
  };
  TempDir dir("iqfile");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dir.write(r.name, r.data);
    auto src = makeIqSource("iq:" + (dir / r.name).string(), tuned());
    ASSERT_EQ(src->openFailure(), "");
    EXPECT_TRUE(src->isFile());
    EXPECT_EQ(src->sampleRate(), 2.4e6);
    EXPECT_EQ(src->centreHz(), 851.0e6);
    expectSamples(readAll(*src, 1), r.want);
    EXPECT_EQ(src->read(nullptr, 0), 0u);
  }
}

TEST(IqFile, NotANumberInFloatsIsReadAsZeroAndSaid) {
  TempDir dir("iqnan");
  dir.write("n.cf32", floats({NAN, 0.5f, 0.25f, INFINITY, 0.125f, 0.0625f}));
  auto src = makeIqSource("iq:" + (dir / "n.cf32").string(), tuned());
  expectSamples(readAll(*src), {{0, 0.5f}, {0.25f, 0}, {0.125f, 0.0625f}});
  EXPECT_NE(platformNotices().back().find("2 samples were not numbers"), std::string::npos) << platformNotices().back();
}

TEST(IqFile, TheFormatComesFromTheNameOrTheSettingAndTheCentreMustBeKnown) {
  TempDir dir("iqname");
  dir.write("rec.raw", bytes({0x01, 0x00, 0xff, 0xff}));
  dir.write("rec.cu8", bytes({255, 0}));
  const std::string raw = "iq:" + (dir / "rec.raw").string();
  const std::string cu8 = "iq:" + (dir / "rec.cu8").string();

  auto unnamed = makeIqSource(raw, tuned());
  EXPECT_EQ(unnamed->read(nullptr, 0), 0u);
  EXPECT_NE(unnamed->openFailure().find(raw + ": unknown sample format"), std::string::npos) << unnamed->openFailure();
  EXPECT_NE(unnamed->openFailure().find("TRACKIQFORMAT"), std::string::npos);

  auto named = makeIqSource(raw, tuned("cs16"));
  EXPECT_EQ(named->openFailure(), "");
  EXPECT_NE(named->describe().find("cs16, 2.4 Msps at 851.0000 MHz"), std::string::npos) << named->describe();
  expectSamples(readAll(*named), {{1 / 32768.0f, -1 / 32768.0f}});

  // The name wins over the setting, and says so.
  auto both = makeIqSource(cu8, tuned("cs16"));
  expectSamples(readAll(*both), {{1, -1}});
  EXPECT_NE(platformNotices().back().find("TRACKIQFORMAT=cs16 set aside: the name says cu8"), std::string::npos);

  struct Bad {
    IqSourceSettings settings;
    std::string value, failure;
  };
  IqSourceSettings noCentre = tuned();
  noCentre.centreHz = 0;
  IqSourceSettings badRate = tuned();
  badRate.rateError = "TRACKIQRATE=fast: not a sample rate";
  IqSourceSettings badFormat = tuned();
  badFormat.formatError = "TRACKIQFORMAT=u8: not a sample format";
  const Bad bad[] = {
      {noCentre, cu8, cu8 + ": TRACKIQCENTRE is not set: give the centre frequency in MHz"},
      {badRate, cu8, cu8 + ": TRACKIQRATE=fast: not a sample rate"},
      {badFormat, raw, raw + ": TRACKIQFORMAT=u8: not a sample format"},
      {tuned(), "iq:" + (dir / "none.cu8").string(), "iq:" + (dir / "none.cu8").string() + ": No such file or directory"},
      {tuned("cu8"), "iq:" + dir.path().string(), "iq:" + dir.path().string() + ": Is a directory"},
      {tuned(), "iq:", "iq:: names no file"},
      {tuned(), "iq:" + (dir / "x.sigmf").string(), "iq:" + (dir / "x.sigmf").string() +
                                                      ": a SigMF archive: unpack it (tar -xf) and give its .sigmf-meta"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.value);
    auto src = makeIqSource(b.value, b.settings);
    EXPECT_EQ(src->openFailure(), b.failure);
    std::vector<IqSample> buf(4);
    EXPECT_EQ(src->read(buf.data(), buf.size()), 0u);
  }
}

// ci16_le samples 0..4 as (n, -n); the first capture starts at sample 1.
struct Sigmf {
  explicit Sigmf(const std::string& meta, int samples = 5) : dir("sigmf") {
    std::string data;
    for (int n = 0; n < samples; ++n) data += bytes({n, 0, (-n) & 0xff, n == 0 ? 0 : 0xff});
    dir.write("rec.sigmf-data", data);
    dir.write("rec.sigmf-meta", meta);
  }
  std::string base() const { return (dir / "rec").string(); }
  TempDir dir;
};

constexpr const char* kGoodMeta = R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 250000,
  "core:version": "1.0.0", "core:num_channels": 1},
  "captures": [{"core:sample_start": 1, "core:frequency": 460.5e6}], "annotations": []})";

TEST(IqSigmf, TheMetadataGivesFormatRateAndCentreByAnyOfTheThreeNames) {
  const Sigmf rec(kGoodMeta);
  IqSourceSettings other = tuned("cu8");  // the metadata wins over the settings
  for (const std::string& name : {rec.base(), rec.base() + ".sigmf-meta", rec.base() + ".sigmf-data"}) {
    SCOPED_TRACE(name);
    auto src = makeIqSource("iq:" + name, other);
    ASSERT_EQ(src->openFailure(), "");
    EXPECT_EQ(src->sampleRate(), 250000);
    EXPECT_EQ(src->centreHz(), 460.5e6);
    EXPECT_TRUE(src->isFile());
    const float s = 1 / 32768.0f;
    expectSamples(readAll(*src), {{s, -s}, {2 * s, -2 * s}, {3 * s, -3 * s}, {4 * s, -4 * s}});
  }
}

TEST(IqSigmf, MissingOrWrongMetadataNamesTheField) {
  struct Row {
    std::string meta, failure;
  };
  const std::string caps = R"("captures": [{"core:frequency": 460e6}])";
  const Row rows[] = {
      {R"({"captures": []})", "global is missing"},
      {R"({"global": {"core:sample_rate": 1e6}, )" + caps + "}", "global core:datatype is missing"},
      {R"({"global": {"core:datatype": "cf32_be", "core:sample_rate": 1e6}, )" + caps + "}",
       "global core:datatype is cf32_be: only cu8, ci8, ci16_le and cf32_le are read"},
      {R"({"global": {"core:datatype": "rf32_le", "core:sample_rate": 1e6}, )" + caps + "}",
       "global core:datatype is rf32_le: only cu8, ci8, ci16_le and cf32_le are read"},
      {R"({"global": {"core:datatype": 8, "core:sample_rate": 1e6}, )" + caps + "}", "global core:datatype is not a text"},
      {R"({"global": {"core:datatype": "cu8"}, )" + caps + "}", "global core:sample_rate is missing"},
      {R"({"global": {"core:datatype": "cu8", "core:sample_rate": "1e6"}, )" + caps + "}",
       "global core:sample_rate is not a positive number"},
      {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 0}, )" + caps + "}",
       "global core:sample_rate is not a positive number"},
      {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6, "core:num_channels": 2}, )" + caps + "}",
       "global core:num_channels is 2: only one-channel recordings are read"},
      {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}})",
       "captures is missing (captures[0].core:frequency gives the centre)"},
      {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}, "captures": []})",
       "captures[0] is missing (captures[0].core:frequency gives the centre)"},
      {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}, "captures": [{"core:sample_start": 0}]})",
       "captures[0].core:frequency is missing"},
      {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6}, "captures": [{"core:frequency": -5}]})",
       "captures[0].core:frequency is not a positive number"},
      {R"({"global": {"core:datatype": "cu8", "core:sample_rate": 1e6},
           "captures": [{"core:frequency": 1e8, "core:sample_start": -1}]})",
       "captures[0].core:sample_start is not a sample number"},
      {R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 1e6},
           "captures": [{"core:frequency": 1e8, "core:sample_start": 6}]})",
       "captures[0].core:sample_start 6 is past the end of"},
      {R"({"global": )", "not JSON"},
      {R"([1, 2])", "not a JSON object"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.meta);
    const Sigmf rec(r.meta);
    auto src = makeIqSource("iq:" + rec.base(), tuned());
    EXPECT_EQ(src->openFailure().rfind("iq:" + rec.base() + ": " + rec.base() + ".sigmf-meta: " + r.failure, 0), 0u)
        << src->openFailure();
    EXPECT_EQ(src->sampleRate(), 0);
  }
}

TEST(IqSigmf, MissingDataOrOversizedMetadataIsRefused) {
  const Sigmf rec(kGoodMeta);
  ::unlink((rec.base() + ".sigmf-data").c_str());
  auto noData = makeIqSource("iq:" + rec.base() + ".sigmf-meta", tuned());
  EXPECT_EQ(noData->openFailure(), "iq:" + rec.base() + ".sigmf-meta: " + rec.base() +
                                       ".sigmf-data: No such file or directory");
  rec.dir.write("rec.sigmf-meta", std::string(kMaxSigmfMetaBytes + 1, ' '));
  auto huge = makeIqSource("iq:" + rec.base(), tuned());
  EXPECT_NE(huge->openFailure().find("larger than 16 MiB"), std::string::npos) << huge->openFailure();
}

TEST(IqSigmf, AShortDataFileIsReadToItsEndAndSaidAndARetuneEndsTheRecording) {
  {
    // The annotation speaks of samples 0..9; the data holds 5 and a half.
    const Sigmf rec(R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 1e6},
      "captures": [{"core:sample_start": 0, "core:frequency": 1e8}],
      "annotations": [{"core:sample_start": 2, "core:sample_count": 8}]})");
    std::string data = rec.dir.read("rec.sigmf-data");
    rec.dir.write("rec.sigmf-data", data + bytes({7, 7}));
    auto src = makeIqSource("iq:" + rec.base(), tuned());
    ASSERT_EQ(src->openFailure(), "");
    EXPECT_NE(platformNotices().back().find("holds 5 samples, the metadata speaks of 10: the recording was cut short"),
              std::string::npos)
        << platformNotices().back();
    EXPECT_EQ(readAll(*src).size(), 5u);
  }
  {
    const Sigmf rec(R"({"global": {"core:datatype": "ci16_le", "core:sample_rate": 1e6},
      "captures": [{"core:sample_start": 0, "core:frequency": 1e8}, {"core:sample_start": 2, "core:frequency": 1e8},
                   {"core:sample_start": 3, "core:frequency": 2e8}]})");
    auto src = makeIqSource("iq:" + rec.base(), tuned());
    ASSERT_EQ(src->openFailure(), "");
    EXPECT_NE(platformNotices().back().find("tuned elsewhere from sample 3"), std::string::npos);
    EXPECT_EQ(readAll(*src).size(), 3u);
  }
}

// Standard input replaced by a pipe for the test's scope.
struct StdinPipe {
  StdinPipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    saved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    writer = fds[1];
  }
  ~StdinPipe() {
    closeWriter();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
  }
  void write(const std::string& s) const { EXPECT_EQ(::write(writer, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void closeWriter() {
    if (writer >= 0) ::close(writer);
    writer = -1;
  }
  int saved = -1, writer = -1;
};

TEST(IqPipe, SamplesSplitAcrossWritesArePutTogetherAndAHalfOneAtTheEndIsDropped) {
  StdinPipe in;
  auto src = makeIqSource("iq:-", tuned("cs16"));
  ASSERT_EQ(src->openFailure(), "");
  EXPECT_FALSE(src->isFile());
  EXPECT_NE(src->describe().find("iq:- (standard input, cs16"), std::string::npos) << src->describe();
  std::thread writer([&] {
    in.write(bytes({0x00, 0x40, 0x00}));  // a sample and a half, then the rest
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    in.write(bytes({0xc0, 0x01, 0x00, 0x02, 0x00, 0x05}));
    in.closeWriter();
  });
  const auto got = readAll(*src, 16);
  writer.join();
  expectSamples(got, {{0.5f, -0.5f}, {1 / 32768.0f, 2 / 32768.0f}});
}

TEST(IqPipe, ADefaultOfCu8AndStopWakesAWaitingRead) {
  StdinPipe in;
  auto src = makeIqSource("iq:-", tuned());
  in.write(bytes({255, 0}));
  std::vector<IqSample> buf(8);
  ASSERT_EQ(src->read(buf.data(), buf.size()), 1u);
  EXPECT_EQ(buf[0], IqSample(1, -1));
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    src->stop();
  });
  EXPECT_EQ(src->read(buf.data(), buf.size()), 0u);  // returns, though the writer is still there
  stopper.join();
  IqSourceSettings noCentre = tuned();
  noCentre.centreHz = 0;
  EXPECT_EQ(makeIqSource("iq:-", noCentre)->openFailure(),
            "iq:-: TRACKIQCENTRE is not set: give the centre frequency in MHz");
}

TEST(IqPortValues, AreIqSourcesFilesOnlyForRecordingsAndNothingAttachedBehindAComPort) {
  struct Row {
    const char* value;
    bool iq, file;
  };
  const Row rows[] = {{"iq:rec.cu8", true, true},          {"iq:-", true, false},
                      {"rtltcp:127.0.0.1:1234", true, false}, {"soapy:driver=rtlsdr", true, false},
                      {"audio:x.wav", false, true},          {"/dev/ttyUSB0", false, false},
                      {"iqfile.cu8", false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(isIqPortValue(r.value), r.iq);
    EXPECT_EQ(isFileInputValue(r.value), r.file);
    if (!r.iq) continue;
    auto in = test::inputFor(2, r.value);
    EXPECT_FALSE(in->attached());
    EXPECT_EQ(in->openFailure(), "");
  }
  EXPECT_NE(makeIqSource("tcp:x:1", tuned())->openFailure().find("not an IQ source"), std::string::npos);
}

}  // namespace
}  // namespace ltr
