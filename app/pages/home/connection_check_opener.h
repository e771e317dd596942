#pragma once
// The connection check as home opens it: one opening record per page (the selection, protocol,
// account scope and engine generation it was opened for), the probes and facts the page is given,
// and the advice home carries out for it. A second opening, a replaced services list or another
// selection makes the first one's callbacks inert; only the reconnect advice is guarded by the
// selected id and protocol alone, so a revalidation does not refuse it.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "services/connection_check/connection_check_advice.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/tunnel_adapter_state.h"
#include "services/my_vpn/tunnel_status.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

class HomeContext;
class HomeEngine;

inline constexpr const char* kConnectionCheckResultKey = "connection-check-reconnect-result";

// True when the split configuration (a map; anything else or none counts as none) sends
// everything else direct with that service as its entry.
bool splitSendsOthersDirect(const nlohmann::json* config, std::string_view serviceId);
// The translation key that opens a support draft of this report.
std::string connectionCheckSupportIntroKey(std::string_view report);

// The selected service's addresses, then the resolved one's, each trimmed and kept once.
std::vector<std::string> expectedExitIps(const ActiveService* selected,
                                         const ActiveService* resolved);

// Whether the check has a page: without one, its button and notice action are not shown.
bool connectionCheckAvailable();

// One opening of the check, captured before the page is pushed.
struct ConnectionCheckOpening {
  HomeContext* home = nullptr;
  Alive alive;
  std::shared_ptr<HomeEngine> engine;
  AccountRequestScope scope;
  ActiveServicePtr selected;
  VPNProtocolType protocol = VPNProtocolType::quelvoKestrix;
  ActiveServicePtr resolved;
  VPNProtocolType checkProtocol = VPNProtocolType::quelvoKestrix;
  int64_t checkSerial = 0;
  int64_t intent = 0;

  // Takes the next check serial.
  static std::shared_ptr<const ConnectionCheckOpening> capture(HomeContext& home);
  bool mounted() const;
  // Mounted, the same session, no newer opening, the very same selected object and protocol.
  bool sessionCurrent() const;
  // And the engine generation is unmoved.
  bool current() const;
  // The resolved service's id, else the selected one's, else empty.
  std::string serviceId() const;
};
using ConnectionCheckOpeningPtr = std::shared_ptr<const ConnectionCheckOpening>;

class ConnectionCheckOpener {
 public:
  explicit ConnectionCheckOpener(HomeContext& context) : ctx_(context) {}

  // Opens the page and completes when it is closed.
  Task<void> _openConnectionCheck(std::vector<VPNProtocolType> available);
  Task<void> _applyConnectionCheckAdvice(ConnectionCheckAdvice advice);

  // The reconnect's answer for the service and scope it was asked for: traced, then told in a
  // notice ("ok" only for true; without a verdict only while that account and service hold).
  static void answerCheckReconnect(HomeContext& home, const std::string& serviceId,
                                   const AccountRequestScope& scope, std::optional<bool> answer);
  static void showCheckReconnectResult(HomeContext& home, bool ok);

  // What the page of this opening is given.
  static ConnectionCheckPageArgs pageArgs(const ConnectionCheckOpeningPtr& opening,
                                          bool kestrixOffered);

 private:
  static Task<void> guardedAdvice(ConnectionCheckOpeningPtr opening, ConnectionCheckAdvice advice);
  static Task<bool> splitProbe(ConnectionCheckOpeningPtr opening);
  static Task<void> changeLocation(HomeContext* home);
  static Task<void> addLocation(HomeContext* home);
  // Brings the tunnel back for the selected service through the fixer's reconnect run, under an
  // owner of its own, and tells how it went.
  static Task<void> checkReconnect(HomeContext* home);

  HomeContext& ctx_;
};

}  // namespace quelvo
