/*
 * Keeps the account bookkeeping of push registration while no token is obtained or sent, so the
 * tasks complete at once. Registering and unregistering both remember the current account scope
 * and make sure that one watcher is subscribed. That watcher wipes the bookkeeping on each account
 * revision. All of it lives in one process-wide state.
 */
#include "services/notifications/push_registrar.h"

#include <memory>
#include <utility>

#include "foundation/notifier.h"
#include "localization/app_locale.h"
#include "services/my_api/my_api.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

struct PushRegistration {
  std::optional<std::string> token, lang, owner, deviceId;
};

struct PushRegistrarState {
  PushRegistration memory;
  std::optional<AccountRequestScope> scope;
  std::set<std::string> categories;
  std::map<std::string, int> deleteRetries;
  bool watching = false;
  Subscription watch;
};

PushRegistrarState& pushRegistrarState() { return lastingProcessInstance<PushRegistrarState>(); }

// Clears what belongs to the old account but leaves `watching` and `watch` alone; resetting the
// entire state here would lose the subscription that calls this.
void pushRegistrarAccountChanged() {
  auto& s = pushRegistrarState();
  s.memory = {};
  s.scope.reset();
  s.categories.clear();
  s.deleteRetries.clear();
}

void pushRegistrarWatchAccount() {
  auto& s = pushRegistrarState();
  // Registering may happen many times; without the flag each call would subscribe again.
  if (s.watching) return;
  s.watching = true;
  s.watch = MyAPI::accountRevision().addListener(pushRegistrarAccountChanged);
}

}  // namespace

Task<void> PushRegistrar::registerIfSignedIn() {
  if (!MyAPI::auth()) return readyTask();
  return registerFor(currentLang());
}

Task<void> PushRegistrar::registerFor(std::string) {
  auto& s = pushRegistrarState();
  s.scope = MyAPI::captureAccountRequestScope();
  pushRegistrarWatchAccount();
  // No token source here: nothing to send.
  return readyTask();
}

Task<void> PushRegistrar::unregister() {
  auto& s = pushRegistrarState();
  s.scope = MyAPI::captureAccountRequestScope();
  pushRegistrarWatchAccount();
  // The token memory goes, but the scope captured above stays, so remembersScope() is true after
  // unregistering too.
  s.memory = {};
  return readyTask();
}

Task<std::optional<std::string>> PushRegistrar::currentToken(std::chrono::milliseconds) {
  return readyTask(std::optional<std::string>());
}

std::string PushRegistrar::currentLang() {
  const std::string code = AppLocale::code();
  if (code == "ru" || code == "zh") return code;
  return "en";
}

std::set<std::string> PushRegistrar::serverOwnedCategories() {
  const auto& s = pushRegistrarState();
  // The scope is checked here as well, so categories of an earlier account are not returned even
  // if the watcher has not run yet.
  if (!s.scope || !s.scope->isCurrent()) return {};
  return s.categories;
}

bool PushRegistrar::watching() { return pushRegistrarState().watching; }

bool PushRegistrar::remembersScope() { return pushRegistrarState().scope.has_value(); }

void PushRegistrar::resetForTest() { pushRegistrarState() = PushRegistrarState(); }

}  // namespace quelvo
