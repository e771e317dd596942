// The outcomes of actions carried out here, reported back to the assistant: queued per action (a
// newer outcome takes the older one's place), posted one at a time, dropped when the backend
// refuses them for good or their account is gone, kept for a later flush otherwise.
#include <algorithm>
#include <vector>

#include "features/oskel/oskel_controller.h"
#include "foundation/scheduler.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

// ^[A-Za-z0-9_]{1,64}$
bool oskelValidErrorCode(const std::string& code) {
  // Checked by plain ASCII ranges, independent of the locale: "oskel_vpn_action_failed" passes,
  // while "no-vpn" fails on its hyphen and an empty code on its length.
  if (code.empty() || code.size() > 64) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

bool oskelReportedKind(const std::string& kind) {
  return kind == "app_open_screen" || kind == "app_vpn_connect" || kind == "app_vpn_disconnect" ||
         kind == "app_set_protocol";
}

}  // namespace

// Runs one device action and keeps its card in step: "processing" during the run, then
// "completed", "failed", or what it showed before if the origin ended. True only when the run
// answered true and its guard still held afterwards.
Task<bool> OskelController::actLocal(OskelAction action, LocalRun run,
                                     std::function<bool()> originGuard,
                                     std::function<std::optional<std::string>()> failureKey) {
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const auto previous = localActions.find(action.id);
  // Copied now, because the map entry is overwritten with the processing view before the run
  // starts.
  const std::optional<OskelAction> before =
      previous != localActions.end() ? std::optional(previous->second) : std::nullopt;
  const OskelAction view = actionView(action);
  // A failed action may be tried again until it expires; a completed or processing one may not.
  const bool runnable =
      view.isPending() || (view.status == "failed" && view.expiresAt > scheduler().wallNow());
  const bool runsHere = action.kind == "app_vpn_connect" || action.kind == "app_vpn_disconnect" ||
                        action.kind == "app_set_protocol";
  // Every refusal comes before the first change of state, so a refused call leaves the card, the
  // error and busy untouched.
  if (!scope.isCurrent() || !originGuard || !originGuard() || busy || !runnable || !runsHere)
    co_return false;
  const int64_t generation = _generation;
  // Raising the number makes owns false for any earlier run still suspended.
  const int64_t operation = ++_localOperation;
  const int64_t revision = MyAPI::accountRevision().value();
  const Alive alive = this->alive();
  const auto owns = [this, alive, generation, operation] {
    // alive is asked first, so the members are not read once the controller is gone.
    return alive && _generation == generation && _localOperation == operation;
  };
  const std::function<bool()> guard = [owns, scope, originGuard] {
    return owns() && scope.isCurrent() && originGuard();
  };
  busy = true;
  errorKey.reset();
  errorRevision.reset();
  OskelAction processing = view.withStatus("processing");
  processing.requiresConfirmation = false;
  localActions[action.id] = processing;
  notifyListeners();

  std::optional<bool> answer;
  bool threw = false;
  try {
    auto running = run(guard);
    answer = co_await running;
  } catch (const std::exception&) {
    threw = true;
  }
  // Nothing is written back here, busy included, as these fields no longer belong to this run.
  if (!owns()) co_return false;  // a newer run or a reset took the action over
  bool recorded = false;
  if (guard()) {
    if (answer == true && !threw) {
      completeLocal(action, scope);
      recorded = true;
    } else {
      std::string key = "oskel_vpn_action_failed";
      // The given reason is asked for only when the run returned. After a throw, or without a
      // reason, the general key stays.
      if (!threw && failureKey)
        if (auto given = failureKey()) key = *given;
      localActions[action.id] = view.withStatus("failed");
      errorRevision = revision;
      errorKey = key;
      ++errorSerial;
      _reportLocal(action, "failed", scope, key);
      recorded = true;
    }
  } else {
    // The origin ended: the card goes back to what it showed before the run.
    const auto now = localActions.find(action.id);
    // Restored only if the card still reads "processing"; another status means something else
    // settled it meanwhile. With no earlier entry the local one is removed.
    if (now != localActions.end() && now->second.status == "processing") {
      if (before)
        now->second = *before;
      else
        localActions.erase(now);
    }
  }
  busy = false;
  notifyListeners();
  co_return recorded&& answer == true && !threw;
}

// Marks the action completed and queues its report under the given scope, or under the current
// account's when none is given. A scope that is no longer current changes nothing.
void OskelController::completeLocal(const OskelAction& action,
                                    std::optional<AccountRequestScope> accountScope) {
  const AccountRequestScope scope =
      accountScope ? *accountScope : MyAPI::captureAccountRequestScope();
  if (!scope.isCurrent()) return;
  OskelAction done = actionView(action).withStatus("completed");
  done.requiresConfirmation = false;
  localActions[action.id] = std::move(done);
  _reportLocal(action, "completed", scope);
  notifyListeners();
}

// Settles open connect proposals once the tunnel is up by other means, so their cards need no
// press. Proposals that ask for confirmation, have expired, or are completed or processing are
// left alone.
Task<void> OskelController::autoConfirmDeviceActions(bool vpnConnected,
                                                     std::optional<std::string> connectedServiceId,
                                                     AccountRequestScope scope) {
  if (!scope.isCurrent() || !vpnConnected) co_return;
  std::vector<OskelAction> settled;
  for (const OskelMessage& m : messages)
    for (const OskelAction& a : m.actions) {
      const OskelAction view = actionView(a);
      if (view.status == "completed" || view.status == "processing" || view.requiresConfirmation ||
          view.expiresAt <= scheduler().wallNow())
        continue;
      if (view.kind != "app_vpn_connect" || !(view.isPending() || view.status == "failed"))
        continue;
      const nlohmann::json wanted = view.parameters.value("service_id", nlohmann::json());
      // Only two known ids that differ rule a proposal out: wanted "a" with "b" connected is
      // skipped, while an empty wanted id or an unknown connected one still settles.
      if (wanted.is_string() && !wanted.get<std::string>().empty() && connectedServiceId &&
          wanted.get<std::string>() != *connectedServiceId)
        continue;
      // Gathered first and completed after the loop, because completeLocal notifies listeners,
      // which should not happen while messages is being walked.
      settled.push_back(a);
    }
  for (const OskelAction& a : settled) completeLocal(a, scope);
}

void OskelController::_reportLocal(const OskelAction& action, const std::string& status,
                                   const AccountRequestScope& scope,
                                   std::optional<std::string> errorCode) {
  // Only what the backend proposed without asking the user is reported back.
  if (!scope.isCurrent() || action.requiresConfirmation || !oskelReportedKind(action.kind)) return;
  nlohmann::ordered_json body = {{"status", status}};
  // A code that does not fit the pattern is left out, and the result is still sent without it.
  if (errorCode && oskelValidErrorCode(*errorCode)) body["error_code"] = *errorCode;
  // Each queued outcome gets its own serial, which tells a newer outcome for an action from the
  // one already being posted.
  const uint64_t serial = ++_localResultSerial;
  bool replaced = false;
  for (LocalResult& r : _pendingLocalResults)
    if (r.actionId == action.id) {
      r = LocalResult{action.id, scope, body, serial};
      replaced = true;
    }
  if (!replaced) _pendingLocalResults.push_back(LocalResult{action.id, scope, body, serial});
  spawn(flushLocalResults(), "oskel local results");
}

// Matches the serial as well as the id. If serial 4 is being posted and serial 5 takes its place,
// dropping 4 removes nothing and 5 is sent in its turn.
void OskelController::_dropLocalResult(const std::string& actionId, uint64_t serial) {
  std::erase_if(_pendingLocalResults,
                [&](const LocalResult& r) { return r.actionId == actionId && r.serial == serial; });
}

// Keeps one flush running at a time: a caller that arrives during it gets the same task. That loop
// rereads the queue on each round, so it also picks up entries added meanwhile.
Task<void> OskelController::flushLocalResults() {
  if (_localFlush) return *_localFlush;
  const int64_t generation = _generation;
  Task<void> flush = _sendLocalResults(generation);
  // A flush that finished without suspending is not stored, so the next call starts a fresh one.
  if (flush.done()) return flush;
  _localFlush = flush;
  const Alive alive = this->alive();
  flush.onDone([this, alive, generation] {
    // The generation check keeps a flush from an older conversation from clearing a newer one's
    // task.
    if (alive && _generation == generation) _localFlush.reset();
  });
  return flush;
}

Task<void> OskelController::_sendLocalResults(int64_t generation) {
  const Alive alive = this->alive();
  while (alive && _generation == generation && !_pendingLocalResults.empty()) {
    // A copy, since the queue may be changed or reallocated while the post is awaited.
    const LocalResult entry = _pendingLocalResults.front();
    // The account is gone, so its result is dropped unsent and the loop goes on to the next.
    if (!entry.accountScope.isCurrent()) {
      _dropLocalResult(entry.actionId, entry.serial);
      continue;
    }
    const Owner owner{alive, this, generation, entry.accountScope,
                      MyAPI::accountRevision().value()};
    bool posted = false;
    std::optional<int> refusedStatus;
    bool refused = false;
    {
      auto post = _request(owner, "actions/" + encodeUriComponent(entry.actionId) + "/result",
                           "POST", entry.body);
      try {
        co_await post;
        posted = true;
      } catch (const OskelRequestFailure& failure) {
        refused = true;
        refusedStatus = failure.statusCode;
      } catch (const std::exception&) {
      }
    }
    // Asked before any member is touched, as the controller may have been destroyed or reset
    // during the post.
    if (!alive || _generation != generation) co_return;
    if (posted || !entry.accountScope.isCurrent()) {
      _dropLocalResult(entry.actionId, entry.serial);
      continue;
    }
    // A refusal without a status becomes 0, which is not among the final ones below. So it stops
    // the loop like a 500 or a network error does, with the entry still at the front.
    const int status = refusedStatus.value_or(0);
    if (refused && (status == 400 || status == 404 || status == 409 || status == 410)) {
      _dropLocalResult(entry.actionId, entry.serial);
      continue;
    }
    co_return;  // kept for a later flush
  }
}

}  // namespace quelvo
