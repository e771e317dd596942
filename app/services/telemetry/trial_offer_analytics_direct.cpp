// Delivery while the journal is off: one event at a time from the preference lists.
#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/prefs/prefs.h"
#include "services/telemetry/telemetry_delivery.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "services/telemetry/trial_offer_analytics_state.h"

namespace quelvo {

using namespace telemetry_detail;

namespace {

constexpr auto kLapsedGrace = std::chrono::minutes(20);

}  // namespace

namespace telemetry_detail {

Task<std::optional<std::string>> deviceIdOrNone() {
  try {
    auto id = TrialOfferAnalytics::deviceId();
    co_return co_await id;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

// Sends the events of `list`, the outbox stored under `key`, oldest first, while `mayGoOn()`;
// each one sent (or unreadable) leaves the list and the stored copy. A failed send arms the
// periodic flush. True when the whole list went; false when it stopped, or when `stillCurrent()`
// turned false after a send (the state was replaced meanwhile).
Task<bool> drainStoredOutbox(Prefs* prefs, std::string key, std::vector<std::string> list,
                             std::function<bool()> mayGoOn,
                             std::function<Task<bool>(nlohmann::ordered_json)> send,
                             std::function<bool()> stillCurrent) {
  while (!list.empty()) {
    if (!mayGoOn()) co_return false;
    auto event = parseOrderedJsonBounded(list.front());
    if (event.is_object()) {
      auto sent = send(event);
      const bool ok = co_await sent;
      if (!stillCurrent()) co_return false;
      if (!ok) {
        armPeriodicFlush();
        co_return false;
      }
    }
    list.erase(list.begin());
    auto stored = prefs->setStringList(key, list);
    co_await stored;
  }
  co_return true;
}

// One event at a time while the journal is off; the list stays in preferences until consumed.
Task<void> flushDirect(std::string owner) {
  auto& s = st();
  installSignOutWatch();
  if (trialAnalyticsOwner() != owner) co_return;
  Prefs* prefs = co_await Prefs::instance();
  const std::string key = "trial_offer_events_" + owner;
  auto list = prefs->getStringList(key).value_or(std::vector<std::string>{});
  if (prefs->getStringList(kPendingKey).value_or(std::vector<std::string>{}).size() > 0) {
    for (const auto& event : takenPending(*prefs)) list.push_back(serialize(event));
    spawn(prefs->remove(kPendingKey), "telemetry pending");
    spawn(prefs->setStringList(key, list), "telemetry outbox");
  }
  if (!list.empty() && MyAPI::accessTokenLapsed()) {
    const MonoTime now = scheduler().now();
    if (!s.lapsedSince) s.lapsedSince = now;
    if (now - *s.lapsedSince < kLapsedGrace) {
      armPeriodicFlush();
      co_return;
    }
  } else {
    s.lapsedSince.reset();
  }
  auto device = deviceIdOrNone();
  const std::optional<std::string> id = co_await device;
  auto draining = drainStoredOutbox(
      prefs, key, std::move(list), [owner] { return trialAnalyticsOwner() == owner; },
      [owner, id](nlohmann::ordered_json event) {
        return TelemetryDelivery::sendTrialOfferEvent(owner, std::move(event), id);
      },
      [&s] { return statePtr().get() == &s; });
  if (!co_await draining) co_return;
  if (!s.pendingFirstOpen &&
      prefs->getStringList(kAnonymousOutbox).value_or(std::vector<std::string>{}).empty()) {
    cancelPeriodicFlush();
  }
}

Task<void> flushAnonymousDirect() {
  if (!TelemetrySwitches::anonymous.on()) co_return;
  const std::shared_ptr<telemetry_detail::State> self = statePtr();
  Prefs* prefs = co_await Prefs::instance();
  auto list = prefs->getStringList(kAnonymousOutbox).value_or(std::vector<std::string>{});
  if (list.empty()) co_return;
  auto device = deviceIdOrNone();
  const std::optional<std::string> id = co_await device;
  if (!id) {
    armPeriodicFlush();
    co_return;
  }
  auto draining = drainStoredOutbox(
      prefs, kAnonymousOutbox, std::move(list), [] { return true; },
      [device = *id](nlohmann::ordered_json event) {
        return TelemetryDelivery::sendAnonymousEvent(device, std::move(event));
      },
      [self] { return statePtr() == self; });
  (void)co_await draining;
}

Task<void> flushWithoutJournal(std::optional<std::string> owner) {
  auto first = prepareFirstOpen(false);
  co_await first;
  if (owner) {
    auto direct = flushDirect(*owner);
    co_await direct;
  }
  auto anonymous = flushAnonymousDirect();
  co_await anonymous;
}

}  // namespace telemetry_detail

}  // namespace quelvo
