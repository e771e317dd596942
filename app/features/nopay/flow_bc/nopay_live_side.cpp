/*
 * Finds the live side of an engine by its runtime type. An engine that implements the interface
 * answers itself, a live engine gets an adapter that forwards to its controller, events and offer,
 * and anything else gets null, which callers must test for. Neither answer owns the engine, so the
 * engine must outlive it.
 */
#include "features/nopay/flow_bc/nopay_live_side.h"

#include <chrono>

// The live engine is built apart from the flows; until both are in one tree the flows see no
// live side and act as with the inert engine.
#if __has_include("features/nopay/home/nopay_live_engine.h")
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/state/nopay_clock.h"
#include "features/nopay/state/nopay_controller.h"
#define QUELVO_NOPAY_LIVE_ENGINE 1
#endif

namespace quelvo {

namespace {

#ifdef QUELVO_NOPAY_LIVE_ENGINE
class NopayLiveEngineSide : public NopayLiveSide {
 public:
  explicit NopayLiveEngineSide(NopayLiveEngine& live) : live_(live) {}

  bool idle() const override {
    const NopayPhase phase = live_.controller.state().phase;
    return phase != NopayPhase::active && phase != NopayPhase::paused &&
           live_.controller.busy() == NopayBusy::none;
  }
  void beginAttempt(const std::string& attemptId) override { live_.events.beginAttempt(attemptId); }
  void clearFailure() override { live_.clearFailure(); }
  std::optional<NopaySysextIssue> sysextIssue() const override { return live_.sysextIssue; }
  void cancelPick() override { live_.controller.cancelPick(); }
  // None has two causes: no offer is held, or the offer yields no disclosure for this time and
  // store.
  std::optional<NopayJson> disclosure() const override {
    const auto& offer = live_._offer();
    if (!offer) return std::nullopt;
    const auto since = live_.clock.now().time_since_epoch();
    const WallTime now(std::chrono::duration_cast<WallTime::duration>(since));
    const auto d = offer->disclosure(now, live_.storeName);
    if (!d) return std::nullopt;
    return NopayJson::parse(d->eventProps().dump());
  }

 private:
  NopayLiveEngine& live_;
};
#endif

}  // namespace

std::shared_ptr<NopayLiveSide> nopayLiveSide(NopayEngine& engine) {
  // The shared pointer is built on an empty owner, so it points at the engine but deletes nothing
  // when its last copy goes. This test comes first, so an engine matching both casts is not
  // wrapped.
  if (auto* side = dynamic_cast<NopayLiveSide*>(&engine))
    return std::shared_ptr<NopayLiveSide>(std::shared_ptr<void>(), side);
#ifdef QUELVO_NOPAY_LIVE_ENGINE
  if (auto* live = dynamic_cast<NopayLiveEngine*>(&engine))
    return std::make_shared<NopayLiveEngineSide>(*live);
#endif
  return nullptr;
}

}  // namespace quelvo
