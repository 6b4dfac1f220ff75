#include "tests/capture/capture_fixture.h"

namespace {

// Before any test touches a port: nothing real is opened behind COM1..4.
struct NoDevices : ::testing::Environment {
  void SetUp() override { ltr::test::noDevicesBehindPorts(); }
};

const auto* const kNoDevices = ::testing::AddGlobalTestEnvironment(new NoDevices);

}  // namespace
