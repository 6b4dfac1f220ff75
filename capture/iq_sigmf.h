// A SigMF recording: NAME.sigmf-meta (JSON) beside NAME.sigmf-data (the
// samples). What is read of the metadata:
//   global.core:datatype       cu8, ci8, ci16_le or cf32_le (one channel)
//   global.core:sample_rate    samples a second
//   global.core:num_channels   1 if present
//   captures[0].core:frequency the centre, Hz
//   captures[i].core:sample_start  where each capture begins; a later one
//                              at another frequency ends the part read
//   annotations' core:sample_start + core:sample_count: what the data is
//                              said to hold at least
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "capture/iq_format.h"

namespace ltr {

struct SigmfRecording {
  std::string metaPath, dataPath;
  IqFormat format = IqFormat::cu8;
  double sampleRate = 0;
  double centreHz = 0;
  std::uint64_t firstSample = 0;          // captures[0]'s start
  std::uint64_t endSample = UINT64_MAX;   // the next capture at another frequency
  std::uint64_t claimedSamples = 0;       // the metadata's own count (0: none)
};

// A metadata file larger than this is not one (annotations included, real
// ones are far smaller).
constexpr std::size_t kMaxSigmfMetaBytes = 16u << 20;

// The metadata's path when `path` names a SigMF recording: NAME.sigmf-meta,
// NAME.sigmf-data, or NAME with NAME.sigmf-meta beside it.
std::optional<std::string> sigmfMetaPath(const std::string& path);

// False with `error` naming the file and the field ("rec.sigmf-meta:
// global core:sample_rate is missing").
bool readSigmfMeta(const std::string& metaPath, SigmfRecording& out, std::string& error);

}  // namespace ltr
