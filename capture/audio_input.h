// The input behind a COM port for TRACKCOMn=audio:FILE and audio:-: the
// software slicer turns discriminator audio into changes of the modem
// input named by TRACKSLICERPIN.
//
// Fast pace: driven by the main loop (peekNext/deliverNext), as fast as the
// audio can be read. Real pace: a thread of its own; a file is played out
// at the wall clock's speed, a pipe as fast as it delivers. Either way the
// audio's own sample count is the time base of the edges.
//
// TRACKAUDIORATE: samples a second of audio:- (default 48000).
// TRACKSLICERTRACE=FILE: per-sample CSV trace of the slicer, for tuning.
// TRACKSLICERSQUELCH=OFF: no data-carrier detector (every edge passes).
#pragma once

#include <memory>
#include <string>

#include "capture/capture_settings.h"
#include "capture/port_input.h"

namespace ltr {

// `source` is what follows "audio:": a file name, or "-" for standard input.
// A source that cannot be used is reported once (platformNotice) and gives
// an input that is already at its end.
// The pin, polarity, rate of audio:- and the slicer's settings come from
// `settings`.
std::unique_ptr<PortInput> makeAudioInput(const std::string& source, const CaptureSettings& settings);

}  // namespace ltr
