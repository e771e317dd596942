// The pipeline's one state, how an event is built, and where a recorded event goes.
#include "services/telemetry/trial_offer_analytics.h"

#include "foundation/cancellation.h"
#include "services/my_api/app_error_metadata.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/telemetry/trial_offer_analytics_state.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {

using namespace telemetry_detail;

namespace telemetry_detail {

// Returns the pointer by reference so that resetForTest can swap in a new state; the first call
// creates it.
std::shared_ptr<State>& statePtr() {
  static std::shared_ptr<State> s = std::make_shared<State>();
  return s;
}

State& st() { return *statePtr(); }

// Invalid UTF-8 is replaced, since the default handler would throw on it and lose the event.
std::string serialize(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string accountQueue(const std::string& owner) { return "account_" + owner; }

// The diagnostics context overlaid by the event's own properties.
Json withContext(const Json& props) {
  Json merged = ClientDiagnostics::context();
  if (props.is_object()) {
    // The event's own value wins where the context has the same key.
    for (auto it = props.begin(); it != props.end(); ++it) merged[it.key()] = it.value();
  }
  return merged;
}

// For work whose failure should not reach the caller: the exception is dropped without a log line,
// unlike in noteFailure.
Task<void> swallow(Task<void> run) {
  try {
    co_await run;
  } catch (...) {
    rethrowIfCancelled();
  }
}

// The id and time are fixed when the event is built, so an event that waits before delivery still
// carries the moment it was recorded.
Json eventEnvelope(const std::string& name, Json props) {
  Json event;
  event["event_id"] = uuidV4();
  event["name"] = name;
  event["ts"] = wallNowMs();
  event["props"] = std::move(props);
  return event;
}

// Logs and absorbs only what derives from std::exception; anything else passes on to the awaiting
// caller.
Task<void> noteFailure(Task<void> t, const char* what) {
  try {
    co_await t;
  } catch (const std::exception& e) {
    kTelemetryLog.debug("{} failed: {}", what, e.what());
  }
}

}  // namespace telemetry_detail

TelemetryProps TrialOfferAnalytics::_event(const std::string& name, const TelemetryProps& props) {
  Json copy = Json::object();
  if (props.is_object()) {
    for (auto it = props.begin(); it != props.end(); ++it) {
      // Nulls and empty strings are left out, while false and 0 are kept because they carry
      // meaning.
      if (it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) continue;
      copy[it.key()] = it.value();
    }
  }
  // AppErrorMetadata works on plain json, which sorts its keys, so the recorded order is rebuilt
  // here. Keys that survive keep their place in the copy and keys that were added follow. With
  // error, code, where going in and code, error, extra coming out, the result is error, code,
  // extra, using the normalised values.
  if (name == "app_error") {
    const nlohmann::json normalised = AppErrorMetadata::forEvent(name, nlohmann::json(copy));
    Json ordered = Json::object();
    for (auto it = copy.begin(); it != copy.end(); ++it) {
      if (normalised.contains(it.key())) ordered[it.key()] = normalised[it.key()];
    }
    for (auto it = normalised.begin(); it != normalised.end(); ++it) {
      if (!ordered.contains(it.key())) ordered[it.key()] = it.value();
    }
    copy = std::move(ordered);
  }
  return eventEnvelope(name, std::move(copy));
}

Task<void> TrialOfferAnalytics::recordEvent(std::string name, TelemetryProps props) {
  co_await _enqueue(trialAnalyticsOwner(), _event(name, props));
}

Task<void> TrialOfferAnalytics::recordAnywhere(std::string name, TelemetryProps props) {
  // Built before the routing, so signed-in and anonymous events have the same shape.
  Json event = _event(name, props);
  if (!MyAPI::auth()) {
    co_await _sendAnonymous(std::move(event));
  } else {
    co_await _enqueue(trialAnalyticsOwner(), std::move(event));
  }
}

Task<void> TrialOfferAnalytics::recordEventForOwner(std::string owner, std::string name,
                                                    TelemetryProps props) {
  co_await _enqueue(std::move(owner), _event(name, props));
}

// The routing is captured now and not when an event is recorded, so a recorder made under one
// account keeps writing to that account after a switch.
DiagnosticRecorder TrialOfferAnalytics::captureDiagnosticRecorder() {
  const bool signedIn = MyAPI::auth();
  const auto owner = trialAnalyticsOwner();
  const int64_t revision = MyAPI::accountRevision().value();
  const std::string process = st().process;
  return
      [signedIn, owner, revision, process](const std::string& name, const TelemetryProps& props) {
        Json event = _event(name, props);
        if (!signedIn) {
          spawn(_sendAnonymous(std::move(event)), "telemetry record");
        } else if (owner) {
          spawn(_enqueue(owner, std::move(event)), "telemetry record");
        } else {
          // Signed in, but the owner was not known at capture. The captured account revision and
          // process mark go along with the event to the pending list.
          spawn(_enqueuePending(std::move(event), revision, process), "telemetry record");
        }
      };
}

// Joins the same four values that captureDiagnosticRecorder captures, so an unchanged text means a
// new recorder would route the same way. Signed in with no known owner at revision 3, it starts
// with "true|null|3|".
std::string TrialOfferAnalytics::diagnosticRecorderScope() {
  const auto owner = trialAnalyticsOwner();
  return std::string(MyAPI::auth() ? "true" : "false") + "|" + owner.value_or("null") + "|" +
         std::to_string(MyAPI::accountRevision().value()) + "|" + st().process;
}

JournalAdmission& TrialOfferAnalytics::journalAdmission() { return st().admission; }

const std::string& TrialOfferAnalytics::processMark() { return st().process; }

bool TrialOfferAnalytics::deliveryTimerActive() { return st().deliveryTimer.active(); }

bool TrialOfferAnalytics::periodicTimerActive() { return st().periodicTimer.active(); }

bool TrialOfferAnalytics::_deliveryInFlight() { return st().delivery.has_value(); }

void TrialOfferAnalytics::resetForTest(std::string supportDir) {
  // Work of an earlier test may still resume into the old state: keep it alive.
  static std::vector<std::shared_ptr<telemetry_detail::State>> retired;
  auto& old = st();
  // The timers and the watch are stopped while the old state is still the current one, so they do
  // not fire into a retired state.
  old.deliveryTimer.cancel();
  old.periodicTimer.cancel();
  old.signOutWatch.reset();
  // Retired before the swap below, which would otherwise release the pipeline's own reference to
  // it.
  retired.push_back(statePtr());
  statePtr() = std::make_shared<telemetry_detail::State>();
  st().supportDir = std::move(supportDir);
}

}  // namespace quelvo
