#include "events/burst_event.h"

#include <cmath>
#include <cstdio>

namespace ltr {

namespace {

std::string hex(std::uint64_t v, int width = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(v));
  return text;
}

// The frame's bits after the sync, as the burst log's first column shows
// them: the handed-over word is left-aligned at bit 62.
std::string rawWord(const CheckedBurst& c) {
  switch (c.format) {
    case FrameFormat::regular: return hex(c.burst.raw, 8);
    case FrameFormat::multiNet: return hex(c.frameWord >> 5, 15);
    case FrameFormat::passport: return hex(c.frameWord >> 4, 15);
  }
  return hex(c.burst.raw, 8);
}

// Only what the protocol's checker writes: the record keeps older values
// in the fields a format skips.
nlohmann::ordered_json fieldsOf(const CheckedBurst& c) {
  const LtrBurst& b = c.burst;
  nlohmann::ordered_json f{{"channel", b.channel}, {"group", b.group}, {"free", b.free}};
  switch (c.format) {
    case FrameFormat::regular:
      f["area"] = b.area;
      f["home"] = b.home;
      break;
    case FrameFormat::multiNet:
      f["home"] = b.home;
      f["lead_bit"] = b.leadBit;
      f["user_id"] = b.userId;
      f["tail"] = b.tailField;
      break;
    case FrameFormat::passport:
      f["dcc"] = b.area;
      f["site"] = b.site;
      f["message_type"] = b.messageType;
      break;
  }
  return f;
}

}  // namespace

const char* protocolName(FrameFormat format) {
  switch (format) {
    case FrameFormat::regular: return "regular";
    case FrameFormat::multiNet: return "multinet";
    case FrameFormat::passport: return "passport";
  }
  return "regular";
}

nlohmann::ordered_json burstEventBody(const CheckedBurst& c) {
  nlohmann::ordered_json check{{"good", c.good},
                       {"crc_error", c.burst.crcError},
                       {"parity_error", c.burst.parityError}};
  if (c.format == FrameFormat::regular) check["crc_inverted"] = c.burst.crcInverted != 0;
  if (c.format == FrameFormat::multiNet) {
    check["descrambled"] = hex(c.descrambledWord >> 5, 15);
    check["data_xor"] = hex(c.dataXor, 16);
    check["crc_xor"] = c.crcXor;
  }
  nlohmann::ordered_json body{{"protocol", protocolName(c.format)},
                              {"frame_length", c.frameLength},
                              {"raw", rawWord(c)},
                              {"fields", fieldsOf(c)},
                              {"check", std::move(check)}};
  if (c.rfHz > 0) body["rf_hz"] = std::llround(c.rfHz);
  return body;
}

void addFrequencyError(nlohmann::ordered_json& body, double ppm) {
  if (std::isfinite(ppm)) body["frequency_error_ppm"] = std::round(ppm * 10) / 10;
}

}  // namespace ltr
