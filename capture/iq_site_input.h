// The site input of an IQ port: one IQ source, the demodulation stage that
// takes every channel out of it and slices it, and an edge ring per channel.
//
// Fast pace: the main loop reads and decodes one block at a time
// (peekNext/deliverNext). Real pace: a thread of its own; a recording is
// played out at the wall clock's speed by its own sample count, iq:- is
// held to the wall clock as audio:- is, servers and devices are read as
// their samples come. Either way the IQ sample count is every channel's
// time base.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/iq_source.h"
#include "capture/site_input.h"

namespace ltr {

// The site input of `source`, which `value` names ("iq:x.cu8"). Channels
// the band does not reach are said once (platformNotice) and give nothing.
std::unique_ptr<SiteInput> makeIqSiteInput(std::unique_ptr<IqSource> source, const std::string& value,
                                           const CaptureSettings& settings, const std::vector<double>& channelHz);

}  // namespace ltr
