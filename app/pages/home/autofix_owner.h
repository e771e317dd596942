#pragma once
// What one fixer run (or one reconnect a connection check advises) captured when it began, and the
// tests its callbacks use to tell that the run still owns the screen. A new owner raises the
// page's user-action serial, so the newest owner makes every older one stale.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "models/autofix.h"
#include "models/autofix_records.h"
#include "models/vpn_protocol_type.h"
#include "pages/home/home_operation_args.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

class HomeContext;
class AutofixController;

class HomeAutofixOwner : public std::enable_shared_from_this<HomeAutofixOwner> {
 public:
  // Raises `_userActionSerial`; the page's selected service is the one the run is for.
  static std::shared_ptr<HomeAutofixOwner> create(
      HomeContext& page, DisconnectSource source = DisconnectSource::autofix);

  HomeAutofixOwner(const HomeAutofixOwner&) = delete;
  HomeAutofixOwner& operator=(const HomeAutofixOwner&) = delete;

  // The page while it is mounted, else none.
  HomeContext* page() const { return alive_ ? page_ : nullptr; }
  bool mounted() const { return bool(alive_); }
  bool isCheck() const { return source == DisconnectSource::checkReconnect; }

  // Mounted, the scope current, no newer user action, the same account and the selection the run
  // expects.
  bool contextCurrent() const;
  // And the engine's intent generation is the one the run expects.
  bool current() const;
  // The same flow: mounted, the scope current, serial and account unchanged.
  bool sameFlow() const;
  // Takes a generation only when it is exactly one above the expected one (the run's own step).
  void adoptIntent(int64_t generation);
  // While the context holds, takes the engine's present generation.
  bool resync();

  // The tests and the adopter as the home operations take them; each holds the owner weakly.
  OwnerCheck currentTest() const;
  OwnerCheck contextTest() const;
  TunnelTest contextTunnelTest() const;
  AdoptNumber intentAdopter();

  DisconnectSource source = DisconnectSource::autofix;
  int64_t serial = 0;
  int64_t revision = 0;
  std::string tokenOwner;
  std::string startServiceId;
  VPNProtocolType startProtocol = VPNProtocolType::quelvoKestrix;
  std::optional<std::string> currentServiceId;
  VPNProtocolType currentProtocol = VPNProtocolType::quelvoKestrix;
  int64_t intent = 0;
  AccountRequestScope scope;
  // Bound to the engine that ran when the run began.
  ConditionalStop stop;
  // The fixer's controller; none for a check reconnect. Held weakly: its callbacks hold the owner.
  std::weak_ptr<AutofixController> controller;

 private:
  HomeAutofixOwner(HomeContext& page, DisconnectSource source, AccountRequestScope scope);
  bool accountUnchanged() const;

  HomeContext* page_;
  Alive alive_;
};
using HomeAutofixOwnerPtr = std::shared_ptr<HomeAutofixOwner>;

// The named arguments of the reconnect run; absent tests hold, an absent callback is skipped.
struct AutofixReconnectArgs {
  // The fix the reconnect follows: its kind selects the split rules and the retry rule.
  std::optional<AutofixSolution> solution;
  // A backend protocol name to reconnect with.
  std::optional<std::string> protocol;
  bool resyncFirst = false;
  std::function<bool()> wanted;
  std::function<void(std::string)> onUnknown;
};

}  // namespace quelvo
