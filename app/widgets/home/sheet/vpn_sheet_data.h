#pragma once
// What the home page hands the location sheet on every build: the services, the selection, the
// connection flags, the views it places and the callbacks the sheet reports through. One route
// per service carries the service's split exits.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/active_service.h"
#include "services/split_routing/split_exits.h"
#include "widgets/element.h"

namespace quelvo {

struct VpnRoute {
  ActiveServicePtr service;
  std::optional<SplitExits> splitExits;
};

// One route per service, in order, with its split exits worked out against the whole list.
std::vector<VpnRoute> buildVpnRoutes(const ActiveServiceList& services);

struct VpnSheetData {
  ActiveServiceList services;  // all of the account's, in the home list's order
  std::optional<std::string> selectedId;
  bool connected = false;   // the tunnel is up
  bool connecting = false;  // the tunnel is coming up
  std::function<void(const ActiveServicePtr&)> onSelect;
  std::function<void(const ActiveServicePtr&)> onSettings;
  std::function<void()> onAddServer;
  double bottomInset = 0;
  ActiveServiceList visibleServices;  // those passing the source filter
  Widgets notices;
  Widgets activeExtras;
  Widgets activeControls;
  Widgets listHeader;
  Widgets listFooter;
  // A row's notice and footer (a null widget for none).
  std::function<Widget(const ActiveServicePtr&)> rowNotice;
  std::function<Widget(const ActiveServicePtr&)> rowFooter;
  std::function<void(double)> onCollapsedHeight;
  std::function<void(double)> onListHeight;
  std::function<void(bool)> onSearchActive;

  std::vector<VpnRoute> routes() const { return buildVpnRoutes(services); }
  // The first route of the selected service.
  std::optional<VpnRoute> selectedRoute() const;
  // The routes whose service is among visibleServices, in services order.
  std::vector<VpnRoute> listRoutes() const;
  Widgets noticesFor(const VpnRoute& route) const;
  Widgets footersFor(const VpnRoute& route) const;
  // The same record without the list header.
  VpnSheetData copyWith() const;
};

}  // namespace quelvo
