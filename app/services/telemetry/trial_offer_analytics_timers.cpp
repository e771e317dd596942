// The pipeline's two timers: the coalescing delivery and the periodic flush.
#include "foundation/microtask.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/telemetry/trial_offer_analytics_state.h"

namespace quelvo {

namespace telemetry_detail {

void cancelPeriodicFlush() {
  st().periodicTimer.cancel();
  st().periodicTimer = {};
}

void armPeriodicFlush(Duration delay) {
  auto& s = st();
  // A timer that is already running keeps its deadline. Arming again does not push the flush back,
  // so a steady stream of events cannot postpone it.
  if (!TelemetrySwitches::periodicFlush.on() || s.periodicTimer.active()) return;
  s.periodicTimer = scheduler().after(delay, [] {
    // Emptied before the flush starts, so that a flush which arms the timer again finds none
    // active. The state is looked up anew because it can be replaced while the timer runs.
    st().periodicTimer = {};
    spawn(TrialOfferAnalytics::flush(), "telemetry flush");
  });
}

void scheduleDelivery() {
  auto& s = st();
  if (!TelemetrySwitches::coalesce.on()) {
    // Without coalescing each call gets a delivery of its own, started from a microtask and not
    // inside the caller.
    scheduleMicrotask([] { spawn(TrialOfferAnalytics::_deliverJournal(), "telemetry delivery"); });
    return;
  }
  // The first call sets the moment; later calls within the window share its delivery.
  if (s.deliveryTimer.active()) return;
  s.deliveryTimer = scheduler().after(kDeliveryCoalesce, [] {
    st().deliveryTimer = {};
    spawn(TrialOfferAnalytics::_deliverJournal(), "telemetry delivery");
  });
}

}  // namespace telemetry_detail

}  // namespace quelvo
