/*
 * Keeps one build of the trial in process-wide state and shares its task among the callers of
 * ensure. That task runs _ensure, which puts a time limit on _build and installs a finished engine
 * through Nopay::setEngine; otherwise the holder's current engine is the answer. The round number
 * ties a build to the ensure call that started it, so a build overtaken by a retry or a reset
 * installs nothing.
 */
#include "features/nopay/home/nopay_runtime.h"

#include <functional>
#include <optional>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"

namespace quelvo {

namespace {

constexpr Logger kNopayRuntimeLog("nopay");

struct NopayRuntimeState {
  std::optional<Task<NopayEngine*>> memo;
  uint64_t round = 0;
  // Marks the memo as spent: the next ensure replaces it.
  bool failed = false;
  NopayRuntime::SetupSource setup;
};

NopayRuntimeState& nopayRuntime() {
  static NopayRuntimeState state;
  return state;
}

class NopayBuildTimeout : public std::runtime_error {
 public:
  NopayBuildTimeout() : std::runtime_error("the trial build did not finish in time") {}
};

}  // namespace

Task<NopayEngine*> NopayRuntime::ensure(std::string language) {
  auto& s = nopayRuntime();
  if (!s.memo || s.failed) {
    // Flag and round are updated before _ensure is called, so a failure set during that call is
    // not wiped afterwards.
    s.failed = false;
    ++s.round;
    s.memo = _ensure(std::move(language), s.round);
  }
  return *s.memo;
}

Task<NopayEngine*> NopayRuntime::_ensure(std::string language, uint64_t round) {
  try {
    Task<std::shared_ptr<NopayLiveEngine>> building = _build(std::move(language), round);
    Task<std::optional<std::shared_ptr<NopayLiveEngine>>> bounded =
        withTimeout(std::move(building), kBuildLimit);
    std::optional<std::shared_ptr<NopayLiveEngine>> engine = co_await bounded;
    if (!engine) throw NopayBuildTimeout();
    // A test reset meanwhile: this build belongs to nobody.
    if (round != nopayRuntime().round || !*engine) co_return &Nopay::engine();
    Nopay::setEngine(*engine);
    co_return engine->get();
  } catch (...) {
    rethrowIfCancelled();
    kNopayRuntimeLog.warn("trial not built: {}", describeCurrentException().type);
    auto& s = nopayRuntime();
    // A build from an earlier round must not mark the current one as failed.
    if (round == s.round) s.failed = true;
  }
  co_return &Nopay::engine();
}

Task<std::shared_ptr<NopayLiveEngine>> NopayRuntime::_build(std::string language, uint64_t round) {
  // The time limit only stops the caller waiting: a build that ends late, or after a reset,
  // must not load the outbox and attach its observers a second time.
  const std::function<bool()> stillWanted = [round] {
    const auto& s = nopayRuntime();
    // Example: round 1 times out and sets failed, so its build stops; a retry clears failed but
    // moves to round 2, and the mismatch still stops the build of round 1.
    return s.round == round && !s.failed;
  };
  try {
    NopayTrialSetup setup;
    if (const SetupSource source = nopayRuntime().setup) {
      Task<NopayTrialSetup> preparing = source(language);
      setup = co_await preparing;
      if (!stillWanted()) throw NopayBuildStopped();
    }
    setup.language = std::move(language);
    Task<std::shared_ptr<NopayTrial>> building = nopayBuildTrial(std::move(setup), stillWanted);
    std::shared_ptr<NopayTrial> trial = co_await building;
    if (!stillWanted()) throw NopayBuildStopped();
    co_return nopayLiveEngineOf(std::move(trial));
  } catch (const NopayBuildStopped&) {
    // Nobody waits for this answer, so it is told here rather than left unobserved.
    kNopayRuntimeLog.info("a late trial build stopped");
  }
  // _ensure takes a null engine as not built and answers the holder's engine.
  co_return nullptr;
}

void NopayRuntime::resetForTest() {
  auto& s = nopayRuntime();
  s.memo.reset();
  s.failed = false;
  ++s.round;
  s.setup = nullptr;
}

void NopayRuntime::setSetupForTest(SetupSource source) { nopayRuntime().setup = std::move(source); }

}  // namespace quelvo
