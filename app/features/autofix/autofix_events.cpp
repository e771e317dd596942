/*
 * Sends the fixer's telemetry through a replaceable recorder. send drops an event whose account
 * revision or token owner no longer matches, adds the service, fix and kind, and hands the result
 * on. cardShownOnce goes through send too, after checking a process-wide set of the cards already
 * reported.
 */
#include "features/autofix/autofix_events.h"

#include <nlohmann/json.hpp>
#include <set>

#include "foundation/task.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

std::set<std::string>& autofixCardReported() {
  static std::set<std::string> keys;
  return keys;
}

}  // namespace

// Returned by reference so that another function can be put in the slot; the default starts the
// telemetry task without waiting for it.
std::function<void(std::string, TelemetryProps)>& AutofixEvents::recorder() {
  static std::function<void(std::string, TelemetryProps)> slot = [](std::string name,
                                                                    TelemetryProps props) {
    spawn(TrialOfferAnalytics::recordEvent(std::move(name), std::move(props)), "autofix event");
  };
  return slot;
}

void AutofixEvents::send(const std::string& name, const TelemetryProps& properties,
                         const std::string& serviceId, const AutofixEventArgs& args) {
  if (serviceId.empty()) return;
  if (args.accountRevision && *args.accountRevision != MyAPI::accountRevision().value()) return;
  if (args.accountOwner && *args.accountOwner != MyAPI::_accessTokenOwner(MyAPI::_accessToken()))
    return;
  TelemetryProps props = TelemetryProps::object();
  props["service_id"] = serviceId;
  if (args.fixId && !args.fixId->empty()) props["fix_id"] = *args.fixId;
  if (args.kind && *args.kind != AutofixKind::none) props["kind"] = wireName(*args.kind);
  if (properties.is_object()) {
    // Copied last, so a caller's property named like "kind" or "fix_id" replaces the value set
    // above.
    for (const auto& [key, value] : properties.items()) props[key] = value;
  }
  // An empty function in the slot discards events silently.
  if (auto& record = recorder()) record(name, std::move(props));
}

void AutofixEvents::cardShownOnce(const std::string& serviceId, bool fromServer) {
  if (serviceId.empty()) return;
  // Revision 7 and service "abc" give "7/abc"; after an account change the revision differs and
  // the card counts again.
  const std::string key = std::to_string(MyAPI::accountRevision().value()) + "/" + serviceId;
  if (!autofixCardReported().insert(key).second) return;
  send("autofix_card_shown", {{"reason", fromServer ? "server" : "local"}}, serviceId);
}

void AutofixEvents::resetForTest() { autofixCardReported().clear(); }

}  // namespace quelvo
