/*
 * Saves a split intent and reads the split home, both through LocationSplitApi. A save builds its
 * JSON body, posts it, may post once more without the origin, and reports the outcome to a
 * replaceable event sink. Callers get plain results: false for an intent that was not saved and
 * nothing for a home that could not be read, with the cause left to the log and the event.
 */
#include "services/my_api/split_intent_call.h"

#include "foundation/log.h"
#include "services/my_api/location_split_api.h"
#include "services/my_api/state_error.h"
#include "services/my_api/uri_component.h"
#include "services/telemetry/app_action_events.h"

namespace quelvo {
namespace {

constexpr Logger kLog("SplitIntent");

Task<std::optional<nlohmann::json>> splitHome(std::string language, AccountRequestScope scope,
                                              std::function<bool()> isCurrent) {
  try {
    auto asked = LocationSplitApi::locationSplitRequest(
        "/intent?lang=" + encodeUriSegment(language), std::move(scope), std::move(isCurrent));
    co_return co_await asked;
  } catch (const std::exception& e) {
    // Standard exceptions end here as an empty result; anything not derived from std::exception
    // passes through to the caller.
    kLog.warn("split home unavailable: {}", e.what());
    co_return std::nullopt;
  }
}

void splitIntentEvent(bool homeDirect, size_t rules, bool ok, bool originRetry,
                      std::optional<std::string> reason = std::nullopt) {
  nlohmann::ordered_json props = {{"home_direct", homeDirect}, {"rules", rules}, {"ok", ok}};
  // The keys "reason" and "origin_retry" appear just when they apply, so a plain success has three
  // properties.
  if (reason) props["reason"] = *reason;
  if (originRetry) props["origin_retry"] = true;
  // An empty sink switches the events off.
  if (auto& sink = SplitIntentApi::events()) sink("split_intent_saved", props);
}

bool stillCurrent(const SplitIntentArgs& a) { return a.scope.isCurrent() && a.isCurrent(); }

// Posts the intent, at most twice. A failed first try sets the retry flag and the second request
// is sent after the handlers, because C++ allows no co_await inside a catch block.
Task<bool> sendIntent(SplitIntentArgs a) {
  // stillCurrent() calls this function, and calling an empty std::function throws.
  if (!a.isCurrent) a.isCurrent = [] { return true; };
  const nlohmann::ordered_json body = SplitIntentApi::_intentBody(a);
  LocationSplitRequestArgs request{.body = body, .method = std::string("POST")};
  if (a.nopayCarryover) {
    request.headers = {{"X-Nopay-Trial", a.nopayCarryover->trial},
                       {"X-Nopay-Device-Key", a.nopayCarryover->deviceKey}};
  }
  // This desktop carries no split intents itself: every intent goes to the backend over HTTP.
  constexpr bool physical = false;
  bool originRetry = false;
  bool retry = false;
  std::string reason;
  try {
    auto sent = LocationSplitApi::locationSplitRequest("/intent", a.scope, a.isCurrent, request);
    co_await sent;
    splitIntentEvent(a.homeDirect, a.rules.size(), true, false);
    // This handler must stay ahead of the general one, which would catch the same exception and
    // lose the status code.
    co_return true;
  } catch (const SplitRequestRejected& e) {
    // A second try needs all three: status 400, a carryover in the arguments, and a caller that
    // still wants the result. Status 500, for example, goes straight to the failure event.
    retry = e.statusCode == 400 && a.nopayCarryover && stillCurrent(a);
    reason = splitIntentFailureReason(e, physical);
  } catch (const std::exception& e) {
    kLog.warn("split intent not saved: {}", e.what());
    reason = splitIntentFailureReason(e, physical);
  }
  if (retry) {
    originRetry = true;
    nlohmann::ordered_json copy = body;
    copy.erase("origin");
    // The repeat leaves out "origin" and also the two carryover headers; home, ids and rules stay
    // the same.
    LocationSplitRequestArgs plain{.body = copy, .method = std::string("POST")};
    try {
      auto sent = LocationSplitApi::locationSplitRequest("/intent", a.scope, a.isCurrent, plain);
      co_await sent;
      splitIntentEvent(a.homeDirect, a.rules.size(), true, true);
      co_return true;
    } catch (const std::exception& e) {
      kLog.warn("split intent not saved after the origin retry: {}", e.what());
      reason = splitIntentFailureReason(e, physical);
    }
  }
  // A failure is not reported once the scope or the caller has moved on. Successes are reported
  // either way.
  if (stillCurrent(a)) splitIntentEvent(a.homeDirect, a.rules.size(), false, originRetry, reason);
  co_return false;
}

}  // namespace

// Without the physical path each error is "http", whatever its type. With it, a StateError whose
// text contains "owner unavailable" is told apart from the rest, so that wording is part of the
// contract.
std::string splitIntentFailureReason(const std::exception& error, bool physical) {
  if (!physical) return "http";
  const auto* state = dynamic_cast<const StateError*>(&error);
  if (state && std::string_view(state->what()).find("owner unavailable") != std::string_view::npos)
    return "physical_owner";
  return "physical";
}

// Optional ids are left out when unset and not sent as null, and an empty rule list leaves out
// "rules". The ordered JSON type keeps the keys in the order written here.
nlohmann::ordered_json SplitIntentApi::_intentBody(const SplitIntentArgs& a) {
  nlohmann::ordered_json body = {{"home_direct", a.homeDirect}};
  if (a.nopayCarryover) body["origin"] = "nopay_carryover";
  if (a.entryServiceId) body["entry_service_id"] = *a.entryServiceId;
  if (a.entryPackageId) body["entry_package_id"] = *a.entryPackageId;
  if (a.exitServiceId) body["exit_service_id"] = *a.exitServiceId;
  if (a.exitPackageId) body["exit_package_id"] = *a.exitPackageId;
  if (!a.rules.empty()) {
    nlohmann::ordered_json rules = nlohmann::ordered_json::array();
    for (const auto& r : a.rules) {
      nlohmann::ordered_json rule = {{"country", r.country}};
      if (r.exitServiceId) rule["exit_service_id"] = *r.exitServiceId;
      if (r.exitPackageId) rule["exit_package_id"] = *r.exitPackageId;
      rules.push_back(std::move(rule));
    }
    body["rules"] = std::move(rules);
  }
  return body;
}

Task<bool> SplitIntentApi::setSplitIntent(SplitIntentArgs args) {
  return sendIntent(std::move(args));
}

// Returned by reference, so an assignment to the result replaces the sink for the whole process.
SplitIntentEventSink& SplitIntentApi::events() {
  static SplitIntentEventSink sink = [](const std::string& name,
                                        const nlohmann::ordered_json& props) {
    AppActionEvents::send(name, props);
  };
  return sink;
}

Task<std::optional<nlohmann::json>> SplitIntentApi::getSplitHome(std::string language,
                                                                 AccountRequestScope scope,
                                                                 std::function<bool()> isCurrent) {
  return splitHome(std::move(language), std::move(scope), std::move(isCurrent));
}

}  // namespace quelvo
