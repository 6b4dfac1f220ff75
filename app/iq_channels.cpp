#include "app/iq_channels.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "config/file_read.h"

namespace ltr {

namespace {

constexpr std::size_t kLineLimit = 500;
constexpr const char* kKeywords[] = {"MAP=", "PLAN=", "OPTIONS=", "DESCR=", "DISPOSITION=", "THRESHOLD="};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "0001Sys.txt": four lower-case hex digits, as the tracker names them.
bool isSystemFileName(const std::string& name) {
  if (name.size() != 11 || name.compare(4, 7, "Sys.txt") != 0) return false;
  for (int i = 0; i < 4; ++i) {
    const char c = name[static_cast<std::size_t>(i)];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Characters 4 to 11 of a channel line, when they read as MHz.
bool lineFrequency(const std::string& line, double& hz) {
  if (line.find(',') == std::string::npos || line.size() < 4) return false;
  for (const char* k : kKeywords)
    if (startsWith(line, k)) return false;
  std::string text = line.substr(3, 8);
  const std::size_t comma = text.find(',');
  if (comma != std::string::npos) text.resize(comma);
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.find('.') == std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const double mhz = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(mhz) || mhz <= 1.0 || mhz >= 10000.0)
    return false;
  hz = std::round(mhz * 1e6);
  return true;
}

void addOnce(std::vector<double>& to, double hz) {
  if (std::find(to.begin(), to.end(), hz) == to.end()) to.push_back(hz);
}

}  // namespace

bool IqBand::holds(double hz) const {
  if (rate <= 0 || centreHz <= 0) return true;  // nothing known to refuse it by
  return std::fabs(hz - centreHz) <= usableHalfWidth();
}

std::vector<double> systemFileFrequencies(const std::string& content) {
  std::vector<double> hz;
  std::istringstream in(content);
  std::string line;
  bool title = true;
  while (std::getline(in, line)) {
    if (line.size() > kLineLimit) line.resize(kLineLimit);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (title) {
      title = false;
      continue;
    }
    double f = 0;
    if (lineFrequency(line, f)) addOnce(hz, f);
  }
  return hz;
}

double onChannelRaster(double hz, double stepHz) {
  if (stepHz <= 0) return hz;
  return std::round(hz / stepHz) * stepHz;
}

IqChannelChoice chooseIqChannels(const CaptureSettings& settings, const IqBand& given, bool fromSiteFiles,
                                 const std::string& folder) {
  IqChannelChoice choice;
  if (settings.iqDiscoverStepHz > 0) {
    choice.search = true;
    choice.searchStepHz = settings.iqDiscoverStepHz;
    return choice;
  }
  std::vector<double> named = settings.iqChannelsHz;
  IqBand band = given;
  if (!named.empty()) {
    choice.source = "TRACKIQCHANNELS";
  } else if (fromSiteFiles) {
    std::vector<std::string> names;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(folder, e))
      if (isSystemFileName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::size_t bestInBand = 0;
    for (const std::string& name : names) {
      const FileRead r = readUserFile((std::filesystem::path(folder) / name).string().c_str());
      if (r.result != FileRead::Result::read) continue;
      const std::vector<double> hz = systemFileFrequencies(r.content);
      std::size_t inBand = 0;
      for (double f : hz) inBand += band.holds(f) ? 1 : 0;
      if (inBand > bestInBand) {
        bestInBand = inBand;
        named = hz;
        choice.source = name;
      }
    }
  }
  if (named.empty()) {
    choice.search = true;
    return choice;
  }
  if (band.centreHz <= 0) {
    const auto [lo, hi] = std::minmax_element(named.begin(), named.end());
    band.centreHz = choice.centreHz = std::round((*lo + *hi) / 2);
  }
  for (double f : named) (band.holds(f) ? choice.hz : choice.outside).push_back(f);
  return choice;
}

}  // namespace ltr
