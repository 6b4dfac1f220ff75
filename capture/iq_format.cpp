#include "capture/iq_format.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "console/stop_request.h"

namespace ltr {

namespace {

struct FormatRow {
  IqFormat format;
  const char* name;
  std::size_t bytes;
};
constexpr FormatRow kFormats[] = {
    {IqFormat::cu8, "cu8", 2}, {IqFormat::cs8, "cs8", 2}, {IqFormat::cs16, "cs16", 4}, {IqFormat::cf32, "cf32", 8}};

struct ExtensionRow {
  const char* extension;
  IqFormat format;
};
// ".cfile" is the complex float file of the GNU Radio world.
constexpr ExtensionRow kExtensions[] = {{".cu8", IqFormat::cu8},   {".cs8", IqFormat::cs8},
                                        {".cs16", IqFormat::cs16}, {".cf32", IqFormat::cf32},
                                        {".cfile", IqFormat::cf32}};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float leFloat(const unsigned char* p) { return std::bit_cast<float>(le32(p)); }

// A read bounded so that a caller's huge `max` does not become a huge buffer.
constexpr std::size_t kMaxSamplesPerRead = 1u << 16;
constexpr int kWaitSliceMs = 200;

}  // namespace

std::optional<IqFormat> iqFormatFromName(const std::string& name) {
  const std::string n = lower(name);
  for (const FormatRow& r : kFormats)
    if (n == r.name) return r.format;
  return std::nullopt;
}

const char* iqFormatName(IqFormat f) {
  for (const FormatRow& r : kFormats)
    if (r.format == f) return r.name;
  return "?";
}

std::size_t iqSampleBytes(IqFormat f) {
  for (const FormatRow& r : kFormats)
    if (r.format == f) return r.bytes;
  return 2;
}

std::optional<IqFormat> iqFormatFromExtension(const std::string& path) {
  const std::string p = lower(path);
  for (const ExtensionRow& r : kExtensions) {
    const std::size_t n = std::strlen(r.extension);
    if (p.size() > n && p.compare(p.size() - n, n, r.extension) == 0) return r.format;
  }
  return std::nullopt;
}

void convertIqSamples(IqFormat f, const unsigned char* in, std::size_t n, IqSample* out,
                      std::uint64_t& nonFinite) {
  switch (f) {
    case IqFormat::cu8:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = {(static_cast<float>(in[2 * i]) - 127.5f) * (1.0f / 127.5f),
                  (static_cast<float>(in[2 * i + 1]) - 127.5f) * (1.0f / 127.5f)};
      return;
    case IqFormat::cs8:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = {static_cast<float>(static_cast<std::int8_t>(in[2 * i])) * (1.0f / 128.0f),
                  static_cast<float>(static_cast<std::int8_t>(in[2 * i + 1])) * (1.0f / 128.0f)};
      return;
    case IqFormat::cs16:
      for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* p = in + 4 * i;
        const auto re = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
        const auto im = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2] | p[3] << 8));
        out[i] = {static_cast<float>(re) * (1.0f / 32768.0f), static_cast<float>(im) * (1.0f / 32768.0f)};
      }
      return;
    case IqFormat::cf32:
      for (std::size_t i = 0; i < n; ++i) {
        float re = leFloat(in + 8 * i), im = leFloat(in + 8 * i + 4);
        if (!std::isfinite(re) || !std::isfinite(im)) {
          ++nonFinite;
          re = std::isfinite(re) ? re : 0.0f;
          im = std::isfinite(im) ? im : 0.0f;
        }
        out[i] = {re, im};
      }
      return;
  }
}

IqWake::IqWake() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

IqWake::~IqWake() {
  if (fd_ >= 0) ::close(fd_);
}

void IqWake::wake() {
  woken_ = true;
  if (fd_ >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
  }
}

IqByteReader::IqByteReader(int fd, IqFormat format, const IqWake& wake, std::uint64_t limitBytes)
    : fd_(fd), format_(format), sampleBytes_(iqSampleBytes(format)), wake_(wake), left_(limitBytes) {}

bool IqByteReader::waitReadable() {
  int waited = 0;
  for (;;) {
    if (wake_.woken() || stopRequestSignal() != 0) return false;
    pollfd p[3] = {{fd_, POLLIN, 0}, {wake_.fd(), POLLIN, 0}, {stopRequestFd(), POLLIN, 0}};
    const nfds_t count = p[2].fd >= 0 ? 3 : 2;
    const int ready = ::poll(p, count, kWaitSliceMs);
    if (ready < 0 && errno != EINTR) return true;  // the read says what is wrong
    if (ready == 0 && idleLimitMs_ > 0 && (waited += kWaitSliceMs) >= idleLimitMs_) {
      error_ = "no samples for " + std::to_string(idleLimitMs_ / 1000) + " s";
      return false;
    }
    if (ready <= 0) continue;
    if (p[1].revents != 0 || (count == 3 && p[2].revents != 0)) return false;
    if (p[0].revents != 0) return true;
  }
}

std::size_t IqByteReader::read(IqSample* out, std::size_t max) {
  if (ended_ || max == 0) return 0;
  const std::size_t want = std::min(max, kMaxSamplesPerRead) * sampleBytes_;
  bytes_.resize(want);
  std::size_t have = carried_;
  while (have < sampleBytes_) {
    if (left_ == 0) {
      ended_ = true;
      return 0;
    }
    if (!waitReadable()) {
      if (!error_.empty()) ended_ = true;
      return 0;
    }
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(want - have, left_));
    const ssize_t got = ::read(fd_, bytes_.data() + have, room);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
      left_ -= static_cast<std::uint64_t>(got);
      continue;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got < 0) error_ = std::strerror(errno);
    ended_ = true;  // a partial sample at the very end is dropped
    carried_ = 0;
    return 0;
  }
  const std::size_t n = have / sampleBytes_;
  convertIqSamples(format_, bytes_.data(), n, out, nonFinite_);
  carried_ = have - n * sampleBytes_;
  if (carried_ > 0) std::memmove(bytes_.data(), bytes_.data() + n * sampleBytes_, carried_);
  samples_ += n;
  return n;
}

}  // namespace ltr
