/*
 * Checks that test mode comes from the environment, that scoped overrides nest and restore the
 * earlier value, and that a switch follows the mode unless forced.
 */
#include "foundation/test_mode.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

TEST(TestMode, ReadsTheEnvironmentAndCanBeOverridden) {
  EXPECT_TRUE(isTestMode());  // CTest sets QUELVO_TEST_MODE=1
  {
    TestModeOverride off(false);
    EXPECT_FALSE(isTestMode());
    {
      TestModeOverride on(true);
      EXPECT_TRUE(isTestMode());
    }
    EXPECT_FALSE(isTestMode());
  }
  EXPECT_TRUE(isTestMode());
}

TEST(TestMode, SwitchesAreOffInTestModeUnlessForced) {
  TestModeSwitch telemetry;
  EXPECT_FALSE(telemetry.on());
  {
    TestModeSwitch::Force force(telemetry, true);
    EXPECT_TRUE(telemetry.on());
    // The newest force wins; once both have gone, the switch follows the mode again.
    TestModeSwitch::Force again(telemetry, false);
    EXPECT_FALSE(telemetry.on());
  }
  EXPECT_FALSE(telemetry.on());
  TestModeOverride production(false);
  EXPECT_TRUE(telemetry.on());
}

}  // namespace
}  // namespace quelvo
