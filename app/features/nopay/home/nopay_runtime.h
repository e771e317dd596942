#pragma once
// Builds the whole trial once per process, on demand, and installs its live engine in the
// holder; until then, and after a failed build, the inert engine answers every call.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/home/nopay_trial_build.h"
#include "foundation/task.h"

namespace quelvo {

class NopayRuntime {
 public:
  // One hung await (the door list, the outbox, a platform question) must not keep the trial
  // away for the rest of the process: past this the build counts as failed.
  static constexpr auto kBuildLimit = std::chrono::seconds(15);
  using SetupSource = std::function<Task<NopayTrialSetup>(std::string language)>;

  // The engine once built; every later call shares the first one's build and language. A failed
  // or timed-out build answers the engine the holder has (the inert one) and the next call
  // builds again.
  static Task<NopayEngine*> ensure(std::string language);

  // Tests: a process that has built nothing; the setup a build starts from (the desktop's
  // when unset).
  static void resetForTest();
  static void setSetupForTest(SetupSource source);

 private:
  static Task<NopayEngine*> _ensure(std::string language, uint64_t round);
  static Task<std::shared_ptr<NopayLiveEngine>> _build(std::string language, uint64_t round);
};

}  // namespace quelvo
