// The sample formats as SDR tools read them back, byte for byte, and the
// SigMF metadata a SigMF reader needs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "tools/synth/iq_format.h"

namespace ltr {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes encoded(IqSampleFormat f, std::vector<std::complex<float>> in) {
  Bytes out;
  encodeIq(f, in.data(), in.size(), out);
  return out;
}

TEST(IqFormat, EachFormatsBytesAreWhatSdrToolsRead) {
  const struct {
    IqSampleFormat f;
    std::vector<std::complex<float>> in;
    Bytes want;
  } cases[] = {
      // rtl_sdr's: 127.5 is nought, 0 and 255 the ends; beyond full scale clips.
      {IqSampleFormat::cu8, {{0, 1}, {-1, 0.5f}, {3, -3}}, {128, 255, 0, 191, 255, 0}},
      {IqSampleFormat::cs8, {{0.5f, -0.5f}, {1, -2}}, {64, 0xC0, 127, 0x81}},
      // Little-endian, low byte first.
      {IqSampleFormat::cs16, {{0.5f, -1}}, {0x00, 0x40, 0x01, 0x80}},
      {IqSampleFormat::cf32, {{0.25f, -0.5f}}, {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0xBF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(iqSampleName(c.f));
    EXPECT_EQ(encoded(c.f, c.in), c.want);
    EXPECT_EQ(c.want.size(), c.in.size() * iqBytesPerSample(c.f));
  }
}

TEST(IqFormat, ReadBackEveryValueIsWithinHalfAStep) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<std::complex<float>> in(1000);
  for (auto& x : in) x = {u(rng), u(rng)};
  const struct {
    IqSampleFormat f;
    double step;
  } cases[] = {{IqSampleFormat::cu8, 1 / 127.5}, {IqSampleFormat::cs8, 1 / 127.0},
               {IqSampleFormat::cs16, 1 / 32767.0}, {IqSampleFormat::cf32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(iqSampleName(c.f));
    const Bytes b = encoded(c.f, in);
    for (std::size_t i = 0; i < 2 * in.size(); ++i) {
      const float want = i % 2 ? in[i / 2].imag() : in[i / 2].real();
      double got = 0;
      switch (c.f) {
        case IqSampleFormat::cu8: got = (b[i] - 127.5) / 127.5; break;
        case IqSampleFormat::cs8: got = static_cast<std::int8_t>(b[i]) / 127.0; break;
        case IqSampleFormat::cs16:
          got = static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8) / 32767.0;
          break;
        case IqSampleFormat::cf32: {
          float v;
          std::memcpy(&v, &b[4 * i], 4);
          got = v;
          break;
        }
      }
      ASSERT_NEAR(got, want, c.step / 2 + 1e-7) << i;
    }
  }
}

TEST(IqFormat, NamesAndExtensions) {
  const struct {
    const char* text;
    bool byName;  // an extension, else a --iq-format name
    bool ok;
    IqSampleFormat f;
    bool sigmf;
  } cases[] = {
      {"cu8", false, true, IqSampleFormat::cu8, false},     {"cs16", false, true, IqSampleFormat::cs16, false},
      {"sigmf", false, true, IqSampleFormat::cu8, true},    {"sigmf-cf32", false, true, IqSampleFormat::cf32, true},
      {"sigmf-", false, false, {}, false},                  {"wav", false, false, {}, false},
      {"a/site.CU8", true, true, IqSampleFormat::cu8, false}, {"x.cfile", true, true, IqSampleFormat::cf32, false},
      {"x.s16", true, true, IqSampleFormat::cs16, false},   {"x.sigmf-meta", true, true, IqSampleFormat::cu8, true},
      {"x.iq", true, false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    IqFileFormat f;
    EXPECT_EQ(c.byName ? iqFormatByName(c.text, f) : parseIqFormat(c.text, f), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(f.sample, c.f);
    EXPECT_EQ(f.sigmf, c.sigmf);
  }
  EXPECT_EQ(sigmfBase("d/rec.sigmf-data"), "d/rec");
  EXPECT_EQ(sigmfBase("d/rec.sigmf-meta"), "d/rec");
  EXPECT_EQ(sigmfBase("d/rec"), "d/rec");
}

TEST(IqFormat, SigmfMetadataNamesTypeRateVersionAndCentre) {
  const struct {
    IqSampleFormat f;
    const char* type;
  } cases[] = {{IqSampleFormat::cu8, "cu8"}, {IqSampleFormat::cs8, "ci8"},
               {IqSampleFormat::cs16, "ci16_le"}, {IqSampleFormat::cf32, "cf32_le"}};
  for (const auto& c : cases) {
    const auto j = nlohmann::json::parse(sigmfMeta(c.f, 2400000, 851012500.5, "a \"quoted\"\n site",
                                                   {{10, 20, 851006250, 851018750, "call 0"}}));
    EXPECT_EQ(j["global"]["core:datatype"], c.type);
    EXPECT_EQ(j["global"]["core:sample_rate"], 2400000.0);
    EXPECT_EQ(j["global"]["core:version"], "1.0.0");
    EXPECT_EQ(j["global"]["core:description"], "a \"quoted\"\n site");
    ASSERT_EQ(j["captures"].size(), 1u);
    EXPECT_EQ(j["captures"][0]["core:sample_start"], 0);
    EXPECT_EQ(j["captures"][0]["core:frequency"], 851012500.5);
    ASSERT_EQ(j["annotations"].size(), 1u);
    EXPECT_EQ(j["annotations"][0]["core:sample_count"], 20);
    EXPECT_EQ(j["annotations"][0]["core:label"], "call 0");
  }
  EXPECT_TRUE(nlohmann::json::parse(sigmfMeta(IqSampleFormat::cu8, 1e6, 1e8, "", {}))["annotations"].empty());
}

}  // namespace
}  // namespace ltr
