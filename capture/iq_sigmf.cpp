#include "capture/iq_sigmf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace ltr {

namespace {

using nlohmann::json;

constexpr const char* kMetaExtension = ".sigmf-meta";
constexpr const char* kDataExtension = ".sigmf-data";

bool endsWith(const std::string& s, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

std::string withoutTail(const std::string& s, const char* tail) { return s.substr(0, s.size() - std::strlen(tail)); }

bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// The whole file, up to `limit` bytes.
bool readBounded(const std::string& path, std::size_t limit, std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  text.clear();
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      break;
    }
    if (n == 0) break;
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      error = "larger than " + std::to_string(limit >> 20) + " MiB: not SigMF metadata";
      break;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return error.empty();
}

struct DatatypeRow {
  const char* name;
  IqFormat format;
};
constexpr DatatypeRow kDatatypes[] = {
    {"cu8", IqFormat::cu8}, {"ci8", IqFormat::cs8}, {"ci16_le", IqFormat::cs16}, {"cf32_le", IqFormat::cf32}};

// A field of an object, or null when absent.
const json* field(const json& object, const char* name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A count of samples: a whole number, not negative.
bool sampleIndex(const json* v, std::uint64_t& out) {
  if (v == nullptr) return false;
  if (v->is_number_unsigned()) {
    out = v->get<std::uint64_t>();
    return true;
  }
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(v->get<std::int64_t>());
    return true;
  }
  return false;
}

bool positiveNumber(const json* v, double& out) {
  if (v == nullptr || !v->is_number()) return false;
  out = v->get<double>();
  return std::isfinite(out) && out > 0;
}

class MetaParser {
 public:
  MetaParser(const json& doc, SigmfRecording& out) : doc_(doc), out_(out) {}

  // Empty when good, else what is wrong.
  std::string parse() {
    if (!doc_.is_object()) return "not a JSON object";
    const json* global = field(doc_, "global");
    if (global == nullptr) return "global is missing";
    if (!global->is_object()) return "global is not an object";
    if (std::string e = datatype(*global); !e.empty()) return e;
    if (const json* r = field(*global, "core:sample_rate"); r == nullptr)
      return "global core:sample_rate is missing";
    else if (!positiveNumber(r, out_.sampleRate))
      return "global core:sample_rate is not a positive number";
    if (const json* c = field(*global, "core:num_channels")) {
      std::uint64_t n = 0;
      if (!sampleIndex(c, n) || n != 1)
        return "global core:num_channels is " + c->dump() + ": only one-channel recordings are read";
    }
    if (std::string e = captures(); !e.empty()) return e;
    return annotations();
  }

 private:
  std::string datatype(const json& global) {
    const json* t = field(global, "core:datatype");
    if (t == nullptr) return "global core:datatype is missing";
    if (!t->is_string()) return "global core:datatype is not a text";
    const std::string name = t->get<std::string>();
    for (const DatatypeRow& r : kDatatypes)
      if (name == r.name) {
        out_.format = r.format;
        return {};
      }
    return "global core:datatype is " + name.substr(0, 40) + ": only cu8, ci8, ci16_le and cf32_le are read";
  }

  std::string captures() {
    const json* caps = field(doc_, "captures");
    if (caps == nullptr) return "captures is missing (captures[0].core:frequency gives the centre)";
    if (!caps->is_array() || caps->empty() || !(*caps)[0].is_object())
      return "captures[0] is missing (captures[0].core:frequency gives the centre)";
    const json& first = (*caps)[0];
    const json* f = field(first, "core:frequency");
    if (f == nullptr) return "captures[0].core:frequency is missing";
    if (!positiveNumber(f, out_.centreHz)) return "captures[0].core:frequency is not a positive number";
    if (const json* s = field(first, "core:sample_start"); s != nullptr && !sampleIndex(s, out_.firstSample))
      return "captures[0].core:sample_start is not a sample number";
    for (std::size_t i = 1; i < caps->size(); ++i) {
      const json& c = (*caps)[i];
      std::uint64_t start = 0;
      if (!c.is_object() || !sampleIndex(field(c, "core:sample_start"), start))
        return "captures[" + std::to_string(i) + "].core:sample_start is missing or not a sample number";
      out_.claimedSamples = std::max(out_.claimedSamples, start);
      double hz = 0;
      const json* fi = field(c, "core:frequency");
      const bool retuned = fi != nullptr && (!positiveNumber(fi, hz) || hz != out_.centreHz);
      if (retuned && start > out_.firstSample) out_.endSample = std::min(out_.endSample, start);
    }
    return {};
  }

  std::string annotations() {
    const json* notes = field(doc_, "annotations");
    if (notes == nullptr || !notes->is_array()) return {};
    for (const json& a : *notes) {
      std::uint64_t start = 0, count = 0;
      if (!a.is_object() || !sampleIndex(field(a, "core:sample_start"), start)) continue;
      if (!sampleIndex(field(a, "core:sample_count"), count)) count = 0;
      if (count <= UINT64_MAX - start) out_.claimedSamples = std::max(out_.claimedSamples, start + count);
    }
    return {};
  }

  const json& doc_;
  SigmfRecording& out_;
};

}  // namespace

std::optional<std::string> sigmfMetaPath(const std::string& path) {
  if (endsWith(path, kMetaExtension)) return path;
  if (endsWith(path, kDataExtension)) return withoutTail(path, kDataExtension) + kMetaExtension;
  if (!path.empty() && exists(path + kMetaExtension)) return path + kMetaExtension;
  return std::nullopt;
}

bool readSigmfMeta(const std::string& metaPath, SigmfRecording& out, std::string& error) {
  out = SigmfRecording{};
  out.metaPath = metaPath;
  out.dataPath = withoutTail(metaPath, kMetaExtension) + kDataExtension;
  std::string text, why;
  if (!readBounded(metaPath, kMaxSigmfMetaBytes, text, why)) {
    error = metaPath + ": " + why;
    return false;
  }
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    error = metaPath + ": not JSON";
    return false;
  }
  why = MetaParser(doc, out).parse();
  if (!why.empty()) {
    error = metaPath + ": " + why;
    return false;
  }
  return true;
}

}  // namespace ltr
