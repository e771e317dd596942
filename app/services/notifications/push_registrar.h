#pragma once
// Push registration of the device's token for the signed-in account. This desktop has no push
// token source, so nothing is ever registered; what stays is the account bookkeeping (the
// registration forgotten on every account revision) and the interfaces the rest calls.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kPushTokenWait = std::chrono::seconds(3);

class PushRegistrar {
 public:
  // Signed out: completes at once, without the account watcher.
  static Task<void> registerIfSignedIn();
  // `register` itself is a keyword.
  static Task<void> registerFor(std::string lang);
  static Task<void> unregister();
  // The device's push token: none on this desktop.
  static Task<std::optional<std::string>> currentToken(
      std::chrono::milliseconds timeout = kPushTokenWait);
  // "en", "ru" or "zh" from the interface language, else "en".
  static std::string currentLang();
  // What the backend pushes itself for the registered account: empty on this desktop.
  static std::set<std::string> serverOwnedCategories();

  // Whether the account watcher is subscribed, and whether a registration scope is remembered.
  static bool watching();
  static bool remembersScope();
  static void resetForTest();
};

}  // namespace quelvo
