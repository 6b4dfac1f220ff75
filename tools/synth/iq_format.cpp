#include "tools/synth/iq_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstdio>

namespace ltr {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool sampleByName(const std::string& n, IqSampleFormat& out) {
  if (n == "cu8") out = IqSampleFormat::cu8;
  else if (n == "cs8") out = IqSampleFormat::cs8;
  else if (n == "cs16") out = IqSampleFormat::cs16;
  else if (n == "cf32") out = IqSampleFormat::cf32;
  else return false;
  return true;
}

long quantized(float x, float scale, float offset, long lo, long hi) {
  const float v = std::nearbyint(x * scale + offset);
  if (!(v >= static_cast<float>(lo))) return lo;  // NaN too
  return v > static_cast<float>(hi) ? hi : static_cast<long>(v);
}

}  // namespace

bool parseIqFormat(const std::string& name, IqFileFormat& out) {
  IqFileFormat f;
  std::string n = name;
  if (n == "sigmf") {
    f.sigmf = true;
  } else {
    if (n.rfind("sigmf-", 0) == 0) {
      f.sigmf = true;
      n = n.substr(6);
    }
    if (!sampleByName(n, f.sample)) return false;
  }
  out = f;
  return true;
}

bool iqFormatByName(const std::string& path, IqFileFormat& out) {
  const std::string p = lower(path);
  struct Ext {
    const char* ext;
    IqSampleFormat f;
    bool sigmf;
  };
  static constexpr Ext kExts[] = {
      {".sigmf-data", IqSampleFormat::cu8, true}, {".sigmf-meta", IqSampleFormat::cu8, true},
      {".sigmf", IqSampleFormat::cu8, true},      {".cu8", IqSampleFormat::cu8, false},
      {".u8", IqSampleFormat::cu8, false},        {".cs8", IqSampleFormat::cs8, false},
      {".s8", IqSampleFormat::cs8, false},        {".cs16", IqSampleFormat::cs16, false},
      {".s16", IqSampleFormat::cs16, false},      {".cf32", IqSampleFormat::cf32, false},
      {".fc32", IqSampleFormat::cf32, false},     {".cfile", IqSampleFormat::cf32, false},
  };
  for (const Ext& e : kExts)
    if (endsWith(p, e.ext)) {
      out = {e.f, e.sigmf};
      return true;
    }
  return false;
}

const char* iqSampleName(IqSampleFormat f) {
  switch (f) {
    case IqSampleFormat::cu8: return "cu8";
    case IqSampleFormat::cs8: return "cs8";
    case IqSampleFormat::cs16: return "cs16";
    case IqSampleFormat::cf32: return "cf32";
  }
  return "?";
}

const char* sigmfDatatype(IqSampleFormat f) {
  switch (f) {
    case IqSampleFormat::cu8: return "cu8";
    case IqSampleFormat::cs8: return "ci8";
    case IqSampleFormat::cs16: return "ci16_le";
    case IqSampleFormat::cf32: return "cf32_le";
  }
  return "?";
}

std::size_t iqBytesPerSample(IqSampleFormat f) {
  switch (f) {
    case IqSampleFormat::cu8:
    case IqSampleFormat::cs8: return 2;
    case IqSampleFormat::cs16: return 4;
    case IqSampleFormat::cf32: return 8;
  }
  return 0;
}

void encodeIq(IqSampleFormat f, const std::complex<float>* in, std::size_t n, std::vector<unsigned char>& out) {
  const std::size_t at = out.size();
  out.resize(at + n * iqBytesPerSample(f));
  unsigned char* p = out.data() + at;
  for (std::size_t i = 0; i < n; ++i) {
    for (const float x : {in[i].real(), in[i].imag()}) {
      switch (f) {
        case IqSampleFormat::cu8:
          *p++ = static_cast<unsigned char>(quantized(x, 127.5f, 127.5f, 0, 255));
          break;
        case IqSampleFormat::cs8:
          *p++ = static_cast<unsigned char>(static_cast<std::int8_t>(quantized(x, 127.0f, 0.0f, -127, 127)));
          break;
        case IqSampleFormat::cs16: {
          const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(quantized(x, 32767.0f, 0.0f, -32767, 32767)));
          *p++ = static_cast<unsigned char>(v & 0xFF);
          *p++ = static_cast<unsigned char>(v >> 8);
          break;
        }
        case IqSampleFormat::cf32: {
          const auto v = std::bit_cast<std::uint32_t>(std::clamp(x, -1.0f, 1.0f));
          for (int b = 0; b < 4; ++b) *p++ = static_cast<unsigned char>((v >> (8 * b)) & 0xFF);
          break;
        }
      }
    }
  }
}

std::string sigmfBase(const std::string& path) {
  for (const char* ext : {".sigmf-data", ".sigmf-meta", ".sigmf"})
    if (endsWith(lower(path), ext)) return path.substr(0, path.size() - std::string(ext).size());
  return path;
}

std::string jsonEscaped(const std::string& s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", u);
      out += b;
    } else {
      out += c;
    }
  }
  return out;
}

std::string sigmfMeta(IqSampleFormat f, double sampleRate, double centreHz, const std::string& description,
                      const std::vector<SigmfAnnotation>& annotations) {
  char b[512];
  std::string s = "{\n  \"global\": {\n";
  std::snprintf(b, sizeof b,
                "    \"core:datatype\": \"%s\",\n    \"core:sample_rate\": %.17g,\n"
                "    \"core:version\": \"1.0.0\",\n    \"core:recorder\": \"ltrgen\",\n",
                sigmfDatatype(f), sampleRate);
  s += b;
  s += "    \"core:description\": \"" + jsonEscaped(description) + "\"\n  },\n";
  std::snprintf(b, sizeof b, "  \"captures\": [\n    {\"core:sample_start\": 0, \"core:frequency\": %.17g}\n  ],\n",
                centreHz);
  s += b;
  s += "  \"annotations\": [";
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    const SigmfAnnotation& a = annotations[i];
    std::snprintf(b, sizeof b,
                  "%s\n    {\"core:sample_start\": %llu, \"core:sample_count\": %llu, "
                  "\"core:freq_lower_edge\": %.17g, \"core:freq_upper_edge\": %.17g, \"core:label\": \"",
                  i ? "," : "", a.sampleStart, a.sampleCount, a.lowerHz, a.upperHz);
    s += b;
    s += jsonEscaped(a.label) + "\"}";
  }
  s += annotations.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return s;
}

}  // namespace ltr
