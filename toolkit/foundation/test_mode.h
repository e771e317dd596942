#pragma once

#include <optional>

namespace quelvo {

// True when the process runs under the test environment: the variable "QUELVO_TEST_MODE" is set
// to anything but "", "0" or "false". Read once; a TestModeOverride replaces the answer.
bool isTestMode();

// Replaces isTestMode() while it lives (nests; restores the previous answer).
class TestModeOverride {
 public:
  explicit TestModeOverride(bool testMode);
  ~TestModeOverride();
  TestModeOverride(const TestModeOverride&) = delete;
  TestModeOverride& operator=(const TestModeOverride&) = delete;

 private:
  std::optional<bool> previous_;
};

// A behaviour that is off in test mode (telemetry, start timing, background schedulers) unless a
// test turns it on. Declare one per behaviour:
//   inline TestModeSwitch telemetrySwitch;
//   if (!telemetrySwitch.on()) return;
// and in the test that covers it:
//   TestModeSwitch::Force force(telemetrySwitch, true);
class TestModeSwitch {
 public:
  // Without a forced value: on outside test mode, off in test mode.
  bool on() const { return forced_ ? *forced_ : !isTestMode(); }

  class Force {
   public:
    Force(TestModeSwitch& target, bool on) : target_(target), previous_(target.forced_) {
      target_.forced_ = on;
    }
    ~Force() { target_.forced_ = previous_; }
    Force(const Force&) = delete;
    Force& operator=(const Force&) = delete;

   private:
    TestModeSwitch& target_;
    std::optional<bool> previous_;
  };

 private:
  std::optional<bool> forced_;
};

}  // namespace quelvo
