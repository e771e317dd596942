// The outcomes of actions carried out here, reported back to the assistant: queued per action (a
// newer outcome takes the older one's place), posted one at a time, dropped when the backend
// refuses them for good or their account is gone, kept for a later flush otherwise.
#include <algorithm>
#include <vector>

#include "features/oskel/oskel_controller.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

// ^[A-Za-z0-9_]{1,64}$
bool oskelValidErrorCode(const std::string& code) {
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

void OskelController::_reportLocal(const OskelAction& action, const std::string& status,
                                   const AccountRequestScope& scope,
                                   std::optional<std::string> errorCode) {
  // Only what the backend proposed without asking the user is reported back.
  if (!scope.isCurrent() || action.requiresConfirmation || !oskelReportedKind(action.kind)) return;
  nlohmann::ordered_json body = {{"status", status}};
  if (errorCode && oskelValidErrorCode(*errorCode)) body["error_code"] = *errorCode;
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

void OskelController::_dropLocalResult(const std::string& actionId, uint64_t serial) {
  std::erase_if(_pendingLocalResults,
                [&](const LocalResult& r) { return r.actionId == actionId && r.serial == serial; });
}

Task<void> OskelController::flushLocalResults() {
  if (_localFlush) return *_localFlush;
  const int64_t generation = _generation;
  Task<void> flush = _sendLocalResults(generation);
  if (flush.done()) return flush;
  _localFlush = flush;
  const Alive alive = this->alive();
  flush.onDone([this, alive, generation] {
    if (alive && _generation == generation) _localFlush.reset();
  });
  return flush;
}

Task<void> OskelController::_sendLocalResults(int64_t generation) {
  const Alive alive = this->alive();
  while (alive && _generation == generation && !_pendingLocalResults.empty()) {
    const LocalResult entry = _pendingLocalResults.front();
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
    if (!alive || _generation != generation) co_return;
    if (posted || !entry.accountScope.isCurrent()) {
      _dropLocalResult(entry.actionId, entry.serial);
      continue;
    }
    const int status = refusedStatus.value_or(0);
    if (refused && (status == 400 || status == 404 || status == 409 || status == 410)) {
      _dropLocalResult(entry.actionId, entry.serial);
      continue;
    }
    co_return;  // kept for a later flush
  }
}

}  // namespace quelvo
