// The scanner's port, rate, model and park frequency from TRACKSCANPORT,
// TRACKSCANBAUD, TRACKSCAN and TRACKSCANPARK, and the port settings screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>

#include "capture/comport.h"
#include "capture/io_space.h"
#include "capture/no_input.h"
#include "config/scanner_settings.h"
#include "config/settings_reader.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "scanner/models.h"

namespace ltr {
namespace {

const char* const kKeys[] = {"TRACKSCANPORT", "TRACKSCANBAUD", "TRACKSCAN", "TRACKSCANPARK"};

class ScannerKeys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Nothing real behind the ports the scanner may open.
    for (int n = 1; n <= 4; ++n) ioSpace().attach(n, std::make_unique<NoInput>("test"));
  }
  void SetUp() override {
    clear();
    installConsole(std::make_unique<MemoryConsole>());
  }
  void TearDown() override { clear(); }
  static void clear() {
    for (const char* k : kKeys) ::unsetenv(k);
  }
  static void set(const char* key, const char* value) {
    if (value != nullptr) ::setenv(key, value, 1); else ::unsetenv(key);
  }
};

struct Row {
  bool readScanPort;  // false: the burst monitor
  const char *port, *baud, *scan, *park;
  int portNumber;
  const char *portText, *typeText;
  const std::type_info* model;
  double portBaud;       // what the scanner set on its port (0: no port)
  const char* parkText;  // null: no park frequency
};

TEST_F(ScannerKeys, KeysGivePortModelRateAndPark) {
  const std::string longPort = "COM2:" + std::string(5000, 'x');
  const std::string longPortNoColon = "COM2" + std::string(5000, 'x');
  const std::string longScan = "PCR1000" + std::string(5000, 'X');
  const std::string manyDigits(400, '9');
  const auto* ar8000 = &typeid(AR8000);
  const auto* pcr = &typeid(PCR1000);
  const Row rows[] = {
      // TRACKSCANPORT
      {true, nullptr, nullptr, nullptr, nullptr, 1, "COM1", "ar8000", ar8000, 9600, nullptr},
      {true, "", nullptr, nullptr, nullptr, 1, "COM1", "ar8000", ar8000, 9600, nullptr},
      {true, "com3", nullptr, nullptr, nullptr, 3, "COM3", "ar8000", ar8000, 9600, nullptr},
      {true, "COM4:9600,n,8,1", nullptr, nullptr, nullptr, 4, "COM4", "ar8000", ar8000, 9600, nullptr},
      {true, "LPT1", nullptr, nullptr, nullptr, 0, "None", "ar8000", ar8000, 0, nullptr},
      {true, "COM1 ", nullptr, nullptr, nullptr, 0, "None", "ar8000", ar8000, 0, nullptr},
      {true, "COM5", nullptr, nullptr, nullptr, 0, "None", "ar8000", ar8000, 0, nullptr},
      {true, longPort.c_str(), nullptr, nullptr, nullptr, 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, longPortNoColon.c_str(), nullptr, nullptr, nullptr, 0, "None", "ar8000", ar8000, 0, nullptr},
      {false, "COM2", "19200", "pcr1000", nullptr, 0, "None", "PCR1000", pcr, 0, nullptr},
      {false, nullptr, nullptr, nullptr, nullptr, 0, "None", "ar8000", ar8000, 0, nullptr},
      // TRACKSCANBAUD: a listed rate, else the model's default
      {true, "COM2", "19200", nullptr, nullptr, 2, "COM2", "ar8000", ar8000, 19200, nullptr},
      {true, "COM2", "9600", "pcr1000", nullptr, 2, "COM2", "PCR1000", pcr, 9600, nullptr},
      {true, "COM2", "115200abc", "AR8200", nullptr, 2, "COM2", "AR8200", &typeid(AR8200), 115200, nullptr},
      {true, "COM2", "", "pcr1000", nullptr, 2, "COM2", "PCR1000", pcr, 38400, nullptr},
      {true, "COM2", "600", "pcr1000", nullptr, 2, "COM2", "PCR1000", pcr, 38400, nullptr},
      {true, "COM2", "fast", "pcr1000", nullptr, 2, "COM2", "PCR1000", pcr, 38400, nullptr},
      {true, "COM2", "-9600", "pcr1000", nullptr, 2, "COM2", "PCR1000", pcr, 38400, nullptr},
      {true, "COM2", "4294976896", "pcr1000", nullptr, 2, "COM2", "PCR1000", pcr, 38400, nullptr},  // 2^32 + 9600
      {true, "COM2", manyDigits.c_str(), "pcr1000", nullptr, 2, "COM2", "PCR1000", pcr, 38400, nullptr},
      {true, "COM2", "1200", "ar2700", nullptr, 2, "COM2", "AR2700", &typeid(AR2700), 1200, nullptr},
      // TRACKSCAN: whole names, upper-cased; anything else the AR8000
      {true, "COM2", nullptr, "kenwood", nullptr, 2, "COM2", "KENWOOD", &typeid(Kenwood), 4800, nullptr},
      {true, "COM2", nullptr, "Kenwood9600", nullptr, 2, "COM2", "KENWOOD9600", &typeid(Kenwood), 9600, nullptr},
      {true, "COM2", nullptr, "AR8000", nullptr, 2, "COM2", "AR8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, "bC245", nullptr, 2, "COM2", "BC245", &typeid(BC895), 9600, nullptr},
      {true, "COM2", nullptr, "vr5000sub", nullptr, 2, "COM2", "VR5000SUB", &typeid(VR5000SUB), 4800, nullptr},
      {true, "COM2", nullptr, "KENWOOD9", nullptr, 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", "4800", "XYZ", nullptr, 2, "COM2", "ar8000", ar8000, 4800, nullptr},
      {true, "COM2", nullptr, "", nullptr, 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, longScan.c_str(), nullptr, 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      // The model without a scanner never takes the rate: the port keeps the one it opened at.
      {true, "COM2", "19200", "none", "854", 2, "COM2", "None", &typeid(NOSCANNER), 9600, "cdv854.0000"},
      // TRACKSCANPARK: a number above 1.0 that fits the frequency text
      {true, "COM2", nullptr, nullptr, "854", 2, "COM2", "ar8000", ar8000, 9600, "cdv854.0000"},
      {true, "COM2", nullptr, nullptr, "851.0125", 2, "COM2", "ar8000", ar8000, 9600, "cdv851.0125"},
      {true, "COM2", nullptr, nullptr, "50", 2, "COM2", "ar8000", ar8000, 9600, "cdv 50.0000"},
      {true, "COM2", nullptr, nullptr, "1.0", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "0.5", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "-854", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "park", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      // The whole value is the number: a misspelled 851.0 is no 85 MHz.
      {true, "COM2", nullptr, nullptr, "85l.0", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "854 ", 2, "COM2", "ar8000", ar8000, 9600, "cdv854.0000"},
      {true, "COM2", nullptr, nullptr, "", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "nan", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      // Too wide for the digit places the tune commands read: 10000000 would
      // park the receiver on 100 MHz, 1296 send a non-digit.
      {true, "COM2", nullptr, nullptr, "inf", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "1e999", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "10000000", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "1296", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "999.99996", 2, "COM2", "ar8000", ar8000, 9600, nullptr},
      {true, "COM2", nullptr, nullptr, "999.9999", 2, "COM2", "ar8000", ar8000, 9600, "cdv999.9999"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("port=") + (r.port ? std::string(r.port).substr(0, 20) : "(unset)") +
                 " baud=" + (r.baud ? std::string(r.baud).substr(0, 20) : "(unset)") +
                 " scan=" + (r.scan ? std::string(r.scan).substr(0, 20) : "(unset)") +
                 " park=" + (r.park ? r.park : "(unset)") + (r.readScanPort ? "" : " quorvex"));
    set("TRACKSCANPORT", r.port);
    set("TRACKSCANBAUD", r.baud);
    set("TRACKSCAN", r.scan);
    set("TRACKSCANPARK", r.park);
    ScannerSettingsText text;
    const ScannerObjects o = createScannerObjects(readScannerSettings(r.readScanPort), 2, text);
    ASSERT_NE(o.port, nullptr);
    ASSERT_NE(o.scanner, nullptr);
    EXPECT_EQ(o.port->portNumber, r.portNumber);
    EXPECT_STREQ(text.scanPortEnv, r.portText);
    EXPECT_STREQ(text.scanTypeEnv, r.typeText);
    EXPECT_EQ(typeid(*o.scanner), *r.model) << typeid(*o.scanner).name();
    EXPECT_EQ(o.port->baud, r.portBaud);
    // Only the model without a scanner has no port of its own.
    EXPECT_EQ(o.scanner->port, *r.model == typeid(NOSCANNER) ? nullptr : o.port);
    EXPECT_EQ(o.scanner->parkDefined, r.parkText != nullptr ? 1 : 0);
    EXPECT_STREQ(o.scanner->parkChannel.frequencyText, r.parkText != nullptr ? r.parkText : "");
    // A receiver that can be tuned gets its park command built.
    if (r.parkText != nullptr && *r.model != typeid(NOSCANNER)) {
      EXPECT_TRUE(o.scanner->parkChannel.hasTuneCommand());
    }
    delete o.scanner;
    delete o.port;
  }
}

TEST_F(ScannerKeys, ParkCommandTunesTheReceiverThere) {
  set("TRACKSCANPORT", "COM2");
  set("TRACKSCANPARK", "851.0125");
  ScannerSettingsText text;
  const ScannerObjects o = createScannerObjects(readScannerSettings(true), 2, text);
  ASSERT_NE(o.scanner, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(o.scanner->parkChannel.tuneCommand), "RF0851012500\r");
  delete o.scanner;
  delete o.port;
}

TEST_F(ScannerKeys, PortSettingsScreenPrintsTheCopiesAndBothDumpsThenWaitsForReturn) {
  auto console = std::make_unique<MemoryConsole>();
  MemoryConsole* keys = console.get();
  installConsole(std::move(console));
  keys->pushKey('a');
  keys->pushKey('\r');
  keys->pushKey('b');
  ScannerSettingsText text;
  std::snprintf(text.scanPortEnv, sizeof text.scanPortEnv, "COM2");
  std::snprintf(text.scanTypeEnv, sizeof text.scanTypeEnv, "PCR1000");
  comport slicer(1), scanner(0);
  ::testing::internal::CaptureStdout();
  showPortSettings({&text, "COM1", "INVERT", &slicer, &scanner});
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string head =
      "scanTypeEnv = PCR1000\nscanPortEnv = COM2\nslicerPortEnv = COM1\nslicerModeEnv = INVERT\n"
      "Slicer Port\n  ComBase = 03f8\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  const std::size_t scannerDump = out.find("Scanner Port\nport = NONE!\n");
  EXPECT_NE(scannerDump, std::string::npos);
  EXPECT_GT(scannerDump, out.find("Slicer Port"));
  EXPECT_EQ(keys->readKey(), 'b');  // the keys up to the return were taken
}

TEST_F(ScannerKeys, PortSettingsScreenWithoutSlicerSettings) {
  ScannerSettingsText text;
  ::testing::internal::CaptureStdout();
  showPortSettings({&text, nullptr, nullptr, nullptr, nullptr});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "scanTypeEnv = None\nscanPortEnv = None\nslicerPortEnv = \nslicerModeEnv = \n");
}

}  // namespace
}  // namespace ltr
