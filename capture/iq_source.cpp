#include "capture/iq_source.h"

#include "capture/iq_file_source.h"
#include "capture/iq_rtltcp.h"
#include "capture/iq_soapy.h"

namespace ltr {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool isIqPortValue(const std::string& value) {
  return startsWith(value, "iq:") || startsWith(value, "rtltcp:") || startsWith(value, "soapy:");
}

std::unique_ptr<IqSource> makeIqSource(const std::string& value, const IqSourceSettings& settings) {
  if (value == "iq:-") return makeIqPipeSource(settings);
  if (startsWith(value, "iq:")) return makeIqFileSource(value.substr(3), settings);
  if (startsWith(value, "rtltcp:")) return makeRtlTcpSource(value.substr(7), settings);
  if (startsWith(value, "soapy:")) return makeSoapySource(value.substr(6), settings);
  return makeFailedIqSource(value, "not an IQ source (iq:FILE, iq:-, rtltcp:HOST:PORT, soapy:ARGS)");
}

}  // namespace ltr
