#pragma once
// The relay routing rules page: the account's rules that send one domain, address or prefix
// directly or through another own service, quick presets, keeping the rules on this device only,
// and starting the tunnel in split mode. Reached as the page route "split_tunneling".
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/relay_routing_rule.h"
#include "utils/app_routes.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

// The split connect is given this long; its attempt goes on past it.
inline constexpr auto kSplitTunnelConnectLimit = std::chrono::seconds(35);

class SplitTunnelingPage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "SplitTunnelingPage"; }
};
Widget MakeSplitTunnelingPage();

// The assistant's screen navigation: "split_tunneling" pushes the page as a page route of that
// name and answers true; any other screen is not this module's and answers false.
bool openSplitScreen(BuildContext& context, std::string_view screen);

// What the page reaches through neighbours. Tests `replace` a seam (null puts the default back).
struct SplitTunnelingSeams : SeamTable {
  // MyVPN::connectSplitTunnel.
  Seam<Task<bool>(ActiveServiceList, std::vector<RelayRoutingRule>)> connectSplitTunnel;
  // The shared-services notice of the location split section; draws nothing until it lands.
  Seam<Widget()> sharedSplitNotice;

  SplitTunnelingSeams();
  static void resetForTest();
};
SplitTunnelingSeams& splitTunnelingSeams();

}  // namespace quelvo
