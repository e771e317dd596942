/*
 * Answers isTestMode() from a process-wide override if one is set, else from the environment's
 * answer, cached at the first call.
 */
#include "foundation/test_mode.h"

#include <cstdlib>
#include <cstring>

namespace quelvo {
namespace {

bool readEnvironment() {
  const char* value = std::getenv("QUELVO_TEST_MODE");
  if (value == nullptr) return false;
  return std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0 &&
         std::strcmp(value, "false") != 0;
}

std::optional<bool>& overridden() {
  static std::optional<bool> value;
  return value;
}

}  // namespace

bool isTestMode() {
  static const bool fromEnvironment = readEnvironment();
  const auto& forced = overridden();
  return forced ? *forced : fromEnvironment;
}

// Each override puts back the value it found, so nested ones must end in reverse order.
TestModeOverride::TestModeOverride(bool testMode) : previous_(overridden()) {
  overridden() = testMode;
}

TestModeOverride::~TestModeOverride() { overridden() = previous_; }

}  // namespace quelvo
