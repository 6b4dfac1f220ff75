#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture/comport.h"
#include "tests/capture/capture_fixture.h"

namespace ltr {
namespace {

std::string dumpText(const comport& c, const char* title) {
  char* buf = nullptr;
  size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  c.dump(title, f);
  std::fclose(f);
  std::string s(buf, len);
  free(buf);
  return s;
}

std::uint16_t divisorOf(const comport& c) {
  const auto lcr = inPort(static_cast<std::uint16_t>(c.base + 3));
  outPort(static_cast<std::uint16_t>(c.base + 3), static_cast<std::uint8_t>(lcr | 0x80));
  const std::uint16_t d = static_cast<std::uint16_t>(inPort(static_cast<std::uint16_t>(c.base)) |
                                                     inPort(static_cast<std::uint16_t>(c.base + 1)) << 8);
  outPort(static_cast<std::uint16_t>(c.base + 3), lcr);
  return d;
}

TEST(Comport, PortTableGivesBaseIrqAndDefaultLine) {
  struct Row { int n; std::int32_t base, irq; };
  for (const Row r : {Row{1, 0x3F8, 4}, Row{2, 0x2F8, 3}, Row{3, 0x3E8, 4}, Row{4, 0x2E8, 3}}) {
    test::attachRecording(r.n);
    comport c(r.n);
    EXPECT_EQ(c.portNumber, r.n);
    EXPECT_EQ(c.base, r.base);
    EXPECT_EQ(c.irq, r.irq);
    EXPECT_EQ(c.baud, 9600.0);
    EXPECT_EQ(divisorOf(c), 12);
    EXPECT_EQ(inPort(static_cast<std::uint16_t>(c.base + 3)), 0x07) << "8N2";
    EXPECT_EQ(inPort(static_cast<std::uint16_t>(c.base + 4)) & 0x0B, 0x03) << "DTR, RTS, OUT2 off";
    EXPECT_EQ(inPort(static_cast<std::uint16_t>(c.base + 1)), 0) << "IER";
    EXPECT_NE(inPort(0x21) & (1 << r.irq), 0) << "masked";
  }
}

TEST(Comport, NoPortAcceptsEverythingAndDumpsNone) {
  for (int n : {0, 7, -1, 5}) {
    comport c(n);
    EXPECT_EQ(c.portNumber, 0);
    EXPECT_EQ(c.base, -1);
    EXPECT_EQ(c.irq, -1);
    c.setBaud(4800);
    c.sendByte('x');
    c.setIrqEnabled(8);
    c.hookVector(nullptr);
    EXPECT_EQ(dumpText(c, "Slicer Port"), "Slicer Port\nport = NONE!\n");
  }
}

TEST(Comport, BaudDivisors) {
  test::attachRecording(1);
  comport c(1);
  struct Row { double rate; std::uint16_t divisor; };
  for (const Row r : {Row{38400, 3}, Row{4800, 24}, Row{115200, 1}, Row{9600, 12}, Row{300, 384},
                      Row{7000, 16} /* truncated, not rounded */, Row{0, 65535}, Row{1, 65535}}) {
    c.setBaud(r.rate);
    EXPECT_EQ(divisorOf(c), r.divisor) << r.rate;
    EXPECT_EQ(inPort(0x3F8 + 3) & 0x80, 0) << "latch bit cleared again";
    EXPECT_EQ(c.baud, r.rate);
  }
}

TEST(Comport, LineControlBitsKeepEachOther) {
  test::attachRecording(2);
  comport c(2);
  outPort(0x2F8 + 3, 0x00);
  c.setParity(0);
  c.setWordLength(3);
  c.setStopBits(4);
  EXPECT_EQ(inPort(0x2F8 + 3), 0x07);
  c.setParity(0x18);  // even parity
  EXPECT_EQ(inPort(0x2F8 + 3), 0x1F);
  c.setWordLength(2);
  EXPECT_EQ(inPort(0x2F8 + 3), 0x1E);
  c.setStopBits(0);
  EXPECT_EQ(inPort(0x2F8 + 3), 0x1A);
}

TEST(Comport, IrqPathOnCom2TogglesPicBit3AndOut2) {
  test::attachRecording(2);
  comport c(2);
  c.setIrqEnabled(8);
  EXPECT_EQ(inPort(0x21) & 0x08, 0);
  EXPECT_EQ(inPort(0x2F8 + 4) & 0x08, 0x08);
  c.setIrqEnabled(0);
  EXPECT_EQ(inPort(0x21) & 0x08, 0x08);
  EXPECT_EQ(inPort(0x2F8 + 4) & 0x08, 0);
}

TEST(Comport, DtrRtsAndBytesReachTheInput) {
  test::RecordingInput* in = test::attachRecording(3);
  comport c(3);
  c.setDtr(0);
  c.setRts(2);
  ASSERT_FALSE(in->mcrs.empty());
  EXPECT_EQ(in->mcrs.back() & 0x03, 0x02);
  for (int b : {0x46, 0x45, 0x0D}) c.sendByte(static_cast<std::uint8_t>(b));
  EXPECT_EQ(in->bytes, (std::vector<std::uint8_t>{0x46, 0x45, 0x0D}));
  c.setBaud(4800);
  ASSERT_FALSE(in->formats.empty());
  EXPECT_EQ(in->formats.back().divisor, 24);
  EXPECT_EQ(in->formats.back().dataBits, 8);
  EXPECT_EQ(in->formats.back().stopBits, 2);
  EXPECT_EQ(in->formats.back().parity, 'N');
}

void someHandler() {}

TEST(Comport, VectorHookRestoreAndDump) {
  test::attachRecording(4);
  setVector(0x0B, nullptr);
  comport c(4);
  EXPECT_EQ(c.savedVector, nullptr);
  c.hookVector(&someHandler);
  EXPECT_EQ(getVector(0x0B), &someHandler);
  const std::string d = dumpText(c, "Scanner Port");
  EXPECT_EQ(d.rfind("Scanner Port\n  ComBase = 02e8\n  ComIRQ  = 3\n  Baud    = 9600.000000\n", 0), 0u)
      << d;
  EXPECT_NE(d.find("  LCR     = 07\n"), std::string::npos);
  EXPECT_NE(d.find("  LSR     = 60\n"), std::string::npos);
  EXPECT_NE(d.find("  Oldvec  = 00000000\n"), std::string::npos);
  EXPECT_NE(d.find("  Input   = recording\n"), std::string::npos);
  c.restoreVector();
  EXPECT_EQ(getVector(0x0B), nullptr);
}

TEST(Comport, DestructorDisablesThePort) {
  test::attachRecording(1);
  {
    comport c(1);
    c.setInterruptEnable(8);
    c.setIrqEnabled(8);
  }
  EXPECT_EQ(inPort(0x3F8 + 1), 0);
  EXPECT_NE(inPort(0x21) & 0x10, 0);
}

}  // namespace
}  // namespace ltr
