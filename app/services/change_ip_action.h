#pragma once
// A request to give a service a new IP address that came from outside its settings (a tapped
// notification, a notice, a link, the last run): kept in "pending_change_ip" until the root
// navigator and a signed-in account exist, then opened as that service's settings page with its
// change-IP confirmation shown. One action at a time; a newer request replaces a waiting one.
#include <chrono>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"

namespace quelvo {

class NavigatorState;

inline constexpr const char* kPendingChangeIpKey = "pending_change_ip";
inline constexpr auto kChangeIpPollInterval = std::chrono::milliseconds(500);

class ChangeIpAction {
 public:
  // Stores the id and starts the poll; an id that is no change-IP target, or the one being
  // opened now, is ignored.
  static Task<void> enqueue(std::string serviceId);
  // Enqueues the id a previous run left waiting.
  static Task<void> restore();

  // Pushes the service's settings page asking for the new IP at once; completes when it closes.
  // The pages layer puts it in (this module never includes the page).
  using OpenPage = Task<void> (*)(NavigatorState& root, ActiveServicePtr service);
  static OpenPage& openPage();

  // The id being opened now, or empty.
  static const std::string& inFlightId();
  static bool polling();

  // Puts restore and enqueue into the start-up's seams.
  static void install();
  static void resetForTest();
};

}  // namespace quelvo
