// Which channels an SDR site input decodes: the key, else the site files
// of the folder (the one with the most channels in the band), else a search
// of the band; only channels inside the band.
#include "app/iq_channels.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace ltr {
namespace {

namespace fs = std::filesystem;

class IqChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("iq_channels_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  IqChannelChoice choose(const CaptureSettings& s, IqBand band = {851.5e6, 2.4e6}) {
    return chooseIqChannels(s, band, true, dir_.string());
  }
  fs::path dir_;
};

TEST_F(IqChannels, ChannelLinesAsUsersWriteThem) {
  const std::string file =
      "County Trunk, north\n"      // a title with a comma is no channel
      "DESCR=LTR Regular, 2 sites\n"
      "OPTIONS=nVDf\n"
      "   851.0125,1\n"
      "cdv851.0375,2,ffff,2a\r\n"  // written on Windows
      "  v 851.0625,3\n"          // one space too many: the text is cut at 8
      "   0x004   ,4\n"           // a channel without a frequency
      "   851.0125,9\n"           // the same frequency again
      "   1234567890123456789,5\n";
  EXPECT_EQ(systemFileFrequencies(file), (std::vector<double>{851.0125e6, 851.0375e6, 851.062e6}));
}

TEST_F(IqChannels, TheKeyThenTheSiteFilesThenASearch) {
  write("0001Sys.txt", "North\n   851.0125,1\n   851.0375,2\n");
  write("0000Sys.txt", "South\n   851.2125,1\n   851.2375,2\n   851.2625,3\n   860.0125,4\n");
  write("notes.txt", "x\n   851.5000,1\n");
  CaptureSettings s;
  // The file with the most channels in the band; one outside it is said.
  IqChannelChoice c = choose(s);
  EXPECT_EQ(c.source, "0000Sys.txt");
  EXPECT_EQ(c.hz, (std::vector<double>{851.2125e6, 851.2375e6, 851.2625e6}));
  EXPECT_EQ(c.outside, (std::vector<double>{860.0125e6}));
  EXPECT_FALSE(c.search);
  // Another band holds the other site best.
  c = choose(s, {851.05e6, 0.25e6});
  EXPECT_EQ(c.source, "0001Sys.txt");
  // The key wins over the files.
  s.iqChannelsHz = {851.5e6};
  c = choose(s);
  EXPECT_EQ(c.source, "TRACKIQCHANNELS");
  EXPECT_EQ(c.hz, (std::vector<double>{851.5e6}));
  // Discovery asked: the band is searched whatever is known.
  s.iqDiscoverStepHz = 25000;
  c = choose(s);
  EXPECT_TRUE(c.search);
  EXPECT_EQ(c.searchStepHz, 25000);
  // Nothing known at all: searched too.
  fs::remove(dir_ / "0001Sys.txt");
  fs::remove(dir_ / "0000Sys.txt");
  EXPECT_TRUE(choose(CaptureSettings{}).search);
}

TEST_F(IqChannels, ABandWithoutACentreIsTunedToTheChannelsMiddle) {
  CaptureSettings s;
  s.iqChannelsHz = {851.0125e6, 851.9875e6, 852.9e6};
  const IqChannelChoice c = choose(s, {0, 2.4e6});
  EXPECT_EQ(c.centreHz, std::round((851.0125e6 + 852.9e6) / 2));
  EXPECT_EQ(c.hz.size(), 3u);
  EXPECT_EQ(onChannelRaster(851.01318e6, 12500), 851.0125e6);
  EXPECT_EQ(onChannelRaster(851.0245e6, 25000), 851.025e6);
}

}  // namespace
}  // namespace ltr
