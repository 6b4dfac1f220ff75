#include "capture/iq_file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/iq_format.h"
#include "capture/iq_sigmf.h"
#include "capture/platform_notice.h"

namespace ltr {

namespace {

class FailedIqSource final : public IqSource {
 public:
  FailedIqSource(std::string value, std::string failure) : value_(std::move(value)), failure_(std::move(failure)) {}
  std::string describe() const override { return value_ + " (" + failure_ + ")"; }
  std::string openFailure() const override { return value_ + ": " + failure_; }
  double sampleRate() const override { return 0; }
  double centreHz() const override { return 0; }
  bool isFile() const override { return false; }
  std::size_t read(IqSample*, std::size_t) override { return 0; }

 private:
  std::string value_, failure_;
};

// Samples from a descriptor: a recording (owned) or standard input.
class StreamIqSource final : public IqSource {
 public:
  StreamIqSource(std::string value, std::string what, int fd, bool ownsFd, bool isFile, IqFormat format,
                 double rate, double centre, std::uint64_t limitBytes)
      : value_(std::move(value)),
        what_(std::move(what)),
        fd_(fd),
        ownsFd_(ownsFd),
        isFile_(isFile),
        format_(format),
        rate_(rate),
        centre_(centre),
        reader_(fd, format, wake_, limitBytes) {}

  ~StreamIqSource() override {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
  }

  std::string describe() const override {
    return value_ + " (" + what_ + iqFormatName(format_) + ", " + iqTuningText(rate_, centre_) + ")";
  }
  double sampleRate() const override { return rate_; }
  double centreHz() const override { return centre_; }
  bool isFile() const override { return isFile_; }
  void stop() override { wake_.wake(); }

  std::size_t read(IqSample* out, std::size_t max) override {
    const std::size_t n = reader_.read(out, max);
    if (n == 0 && reader_.ended() && !endSaid_) {
      endSaid_ = true;
      if (!reader_.error().empty()) platformNotice(value_ + ": " + reader_.error());
      if (reader_.nonFinite() > 0)
        platformNotice(value_ + ": " + std::to_string(reader_.nonFinite()) +
                       " samples were not numbers (NaN or infinite); each was read as 0");
    }
    return n;
  }

 private:
  std::string value_, what_;
  int fd_;
  bool ownsFd_, isFile_;
  IqFormat format_;
  double rate_, centre_;
  IqWake wake_;
  IqByteReader reader_;
  bool endSaid_ = false;
};

const char* const kFormatHelp =
    "unknown sample format: name the file .cu8, .cs8, .cs16 or .cf32 (or give its .sigmf-meta), "
    "or set TRACKIQFORMAT to cu8, cs8, cs16 or cf32";

int openRecording(const std::string& path, std::uint64_t& size, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
    ::close(fd);
    return -1;
  }
  size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : UINT64_MAX;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

std::unique_ptr<IqSource> openSigmf(const std::string& value, const std::string& metaPath) {
  SigmfRecording rec;
  std::string error;
  if (!readSigmfMeta(metaPath, rec, error)) return makeFailedIqSource(value, error);
  std::uint64_t size = 0;
  const int fd = openRecording(rec.dataPath, size, error);
  if (fd < 0) return makeFailedIqSource(value, rec.dataPath + ": " + error);
  const std::uint64_t bytes = iqSampleBytes(rec.format);
  const std::uint64_t held = size / bytes;
  if (rec.firstSample > held) {
    ::close(fd);
    return makeFailedIqSource(value, metaPath + ": captures[0].core:sample_start " + std::to_string(rec.firstSample) +
                                         " is past the end of " + rec.dataPath + " (" + std::to_string(held) +
                                         " samples)");
  }
  if (rec.claimedSamples > held)
    platformNotice(value + ": " + rec.dataPath + " holds " + std::to_string(held) + " samples, the metadata speaks of " +
                   std::to_string(rec.claimedSamples) + ": the recording was cut short; reading what is there");
  if (rec.endSample < held)
    platformNotice(value + ": the recording is tuned elsewhere from sample " + std::to_string(rec.endSample) +
                   " (captures); reading up to there");
  const std::uint64_t end = rec.endSample < held ? rec.endSample : held;
  if (::lseek(fd, static_cast<off_t>(rec.firstSample * bytes), SEEK_SET) < 0) {
    error = rec.dataPath + ": " + std::strerror(errno);
    ::close(fd);
    return makeFailedIqSource(value, error);
  }
  return std::make_unique<StreamIqSource>(value, "SigMF ", fd, true, true, rec.format, rec.sampleRate, rec.centreHz,
                                          (end - rec.firstSample) * bytes);
}

}  // namespace

std::string iqTuningProblem(const IqSourceSettings& s) {
  if (!s.rateError.empty()) return s.rateError;
  if (!s.centreError.empty()) return s.centreError;
  if (s.centreHz <= 0) return "TRACKIQCENTRE is not set: give the centre frequency in MHz";
  return {};
}

std::string iqTuningText(double sampleRate, double centreHz) {
  char b[96];
  std::snprintf(b, sizeof b, "%.4g Msps at %.4f MHz", sampleRate / 1e6, centreHz / 1e6);
  return b;
}

std::unique_ptr<IqSource> makeFailedIqSource(const std::string& value, const std::string& failure) {
  return std::make_unique<FailedIqSource>(value, failure);
}

std::unique_ptr<IqSource> makeIqFileSource(const std::string& path, const IqSourceSettings& settings) {
  const std::string value = "iq:" + path;
  if (path.empty()) return makeFailedIqSource(value, "names no file");
  if (const auto meta = sigmfMetaPath(path)) return openSigmf(value, *meta);
  if (path.size() > 6 && path.compare(path.size() - 6, 6, ".sigmf") == 0)
    return makeFailedIqSource(value, "a SigMF archive: unpack it (tar -xf) and give its .sigmf-meta");
  std::optional<IqFormat> format = iqFormatFromExtension(path);
  if (!format) {
    if (!settings.formatError.empty()) return makeFailedIqSource(value, settings.formatError);
    format = iqFormatFromName(settings.format);
    if (!format) return makeFailedIqSource(value, kFormatHelp);
  } else if (const auto set = iqFormatFromName(settings.format); set && *set != *format) {
    platformNotice(value + ": TRACKIQFORMAT=" + settings.format + " set aside: the name says " + iqFormatName(*format));
  }
  if (std::string why = iqTuningProblem(settings); !why.empty()) return makeFailedIqSource(value, why);
  std::uint64_t size = 0;
  std::string error;
  const int fd = openRecording(path, size, error);
  if (fd < 0) return makeFailedIqSource(value, error);
  return std::make_unique<StreamIqSource>(value, "", fd, true, true, *format, settings.sampleRate, settings.centreHz,
                                          UINT64_MAX);
}

std::unique_ptr<IqSource> makeIqPipeSource(const IqSourceSettings& settings) {
  if (!settings.formatError.empty()) return makeFailedIqSource("iq:-", settings.formatError);
  if (std::string why = iqTuningProblem(settings); !why.empty()) return makeFailedIqSource("iq:-", why);
  const IqFormat format = iqFormatFromName(settings.format).value_or(IqFormat::cu8);
  return std::make_unique<StreamIqSource>("iq:-", "standard input, ", STDIN_FILENO, false, false, format,
                                          settings.sampleRate, settings.centreHz, UINT64_MAX);
}

}  // namespace ltr
