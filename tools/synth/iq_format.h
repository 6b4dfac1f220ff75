// Sample formats of IQ recordings as SDR tools write them, and SigMF's
// metadata. Full scale is 1 on each of I and Q; every format interleaves
// I then Q:
//   cu8   unsigned 8-bit, as rtl_sdr writes it: 127.5 + 127.5 x
//   cs8   signed 8-bit, 127 x
//   cs16  signed 16-bit little-endian, 32767 x
//   cf32  32-bit IEEE float little-endian, x
// Values beyond full scale clip, as the dongle's ADC does.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace ltr {

enum class IqSampleFormat { cu8, cs8, cs16, cf32 };

struct IqFileFormat {
  IqSampleFormat sample = IqSampleFormat::cu8;
  bool sigmf = false;  // a .sigmf-data file beside its .sigmf-meta
};

// "cu8", "cs8", "cs16", "cf32", "sigmf" (cu8 samples) or "sigmf-cu8" and the like.
bool parseIqFormat(const std::string& name, IqFileFormat& out);
// By the file's extension: .cu8 .u8, .cs8 .s8, .cs16 .s16, .cf32 .fc32 .cfile,
// .sigmf .sigmf-data .sigmf-meta (cu8 samples).
bool iqFormatByName(const std::string& path, IqFileFormat& out);
const char* iqSampleName(IqSampleFormat f);
// SigMF's core:datatype: cu8, ci8, ci16_le, cf32_le.
const char* sigmfDatatype(IqSampleFormat f);
std::size_t iqBytesPerSample(IqSampleFormat f);  // of one complex sample

// Appends `n` samples in format `f` to `out`.
void encodeIq(IqSampleFormat f, const std::complex<float>* in, std::size_t n, std::vector<unsigned char>& out);

// The data and metadata files of a SigMF recording named by any of
// BASE, BASE.sigmf, BASE.sigmf-data or BASE.sigmf-meta.
std::string sigmfBase(const std::string& path);

// A span of the recording SigMF annotates: a call on a channel.
struct SigmfAnnotation {
  unsigned long long sampleStart = 0, sampleCount = 0;
  double lowerHz = 0, upperHz = 0;
  std::string label;  // plain text, escaped here
};

// The .sigmf-meta document: global (datatype, sample rate, version,
// description, recorder), one capture at sample 0 on the centre frequency,
// and the annotations.
std::string sigmfMeta(IqSampleFormat f, double sampleRate, double centreHz, const std::string& description,
                      const std::vector<SigmfAnnotation>& annotations);

std::string jsonEscaped(const std::string& s);

}  // namespace ltr
