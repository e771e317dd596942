// A release build never reads the development overrides of trust, set or not.
#include <glib.h>
#include <gtest/gtest.h>

#include "foundation/dev_overrides.h"

namespace quelvo {
namespace {

TEST(DevelopmentOverridesOff, NoVariableIsRead) {
  EXPECT_FALSE(developmentOverridesBuiltIn());
  for (const char* name : kDevOverrideVariables) {
    SCOPED_TRACE(name);
    g_setenv(name, "/tmp/x", TRUE);
    EXPECT_EQ(developmentOverride(name), nullptr);
    g_unsetenv(name);
  }
}

}  // namespace
}  // namespace quelvo
