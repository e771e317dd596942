#pragma once
// The protocol configuration files of one service: a card per protocol with files the user can
// take to another VPN client (texts to copy, share links to open in an outside app), the
// service's IP family card, and a dimmed card per catalogue protocol only a reinstall could add.
// No file is saved on this desktop.
#include <functional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/vpn_protocol_catalog.h"
#include "services/my_api/data_or_failure.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeProtocolConfigsPage(ProtocolConfigsPageArgs args);

// The protocols of the service that have files, in display order; a legacy WireGuard profile of
// the service stands in as a "wireguard" protocol when it has none. Never the premium protocol.
std::vector<ServiceProtocol> serviceProtocolsWithFiles(const ActiveService& service);

Widget MakeConfigImportActions(std::string text, Key key = {});

}  // namespace quelvo
