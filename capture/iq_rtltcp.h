// rtltcp:HOST:PORT: the samples of an rtl_tcp server. Its protocol, as the
// rtl-sdr tools speak it:
//   server, once:  "RTL0"  tuner type (uint32 BE)  gain count (uint32 BE)
//   server, then:  cu8 samples without end
//   client:        5-byte commands, a command byte then a uint32 BE value
//                  0x01 centre Hz   0x02 sample rate   0x03 gain mode (0 auto, 1 manual)
//                  0x04 gain, tenths of dB   0x05 correction, ppm   0x08 RTL AGC (0 off)
// Each connection is told the settings first. A server that goes away or
// falls silent is said once (platformNotice) and asked again a few times a
// second, every address of the host, while read() waits; the samples of the
// outage are counted as lost.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/iq_source.h"

namespace ltr {

// The commands a connection is sent first, in order.
std::vector<std::uint8_t> rtlTcpSetupCommands(const IqSourceSettings& settings);

// `address` is HOST:PORT (HOST may be [v6 address]).
std::unique_ptr<IqSource> makeRtlTcpSource(const std::string& address, const IqSourceSettings& settings);

}  // namespace ltr
