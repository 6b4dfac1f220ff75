// iq:FILE and iq:-: samples from a recording (raw, named by its format, or
// SigMF) and from standard input (raw, TRACKIQFORMAT or cu8 as rtl_sdr
// writes it). A SigMF recording's metadata gives its rate and centre; a raw
// one's come from TRACKIQRATE and TRACKIQCENTRE. Standard input is read as
// fast as it delivers: the consumer paces it.
#pragma once

#include <memory>
#include <string>

#include "capture/iq_source.h"

namespace ltr {

std::unique_ptr<IqSource> makeIqFileSource(const std::string& path, const IqSourceSettings& settings);
std::unique_ptr<IqSource> makeIqPipeSource(const IqSourceSettings& settings);

// A source that cannot be used: says why, reads nothing.
std::unique_ptr<IqSource> makeFailedIqSource(const std::string& value, const std::string& failure);

// What keeps the settings' rate and centre from use (a bad key, no
// TRACKIQCENTRE), or empty.
std::string iqTuningProblem(const IqSourceSettings& settings);

// "2.4 Msps at 851.0125 MHz", for the sources' descriptions.
std::string iqTuningText(double sampleRate, double centreHz);

}  // namespace ltr
