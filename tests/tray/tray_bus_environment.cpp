#include "tray_fixture.h"

namespace {
// Registered before gtest_main runs the tests.
[[maybe_unused]] auto* const kTrayBus =
    ::testing::AddGlobalTestEnvironment(new quelvo::testing_support::TrayBusEnvironment);
}  // namespace
