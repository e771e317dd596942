#include "services/startup/cli_control_server.h"

#include <set>

namespace quelvo {

CliControlServer& CliControlServer::instance() {
  static CliControlServer server;
  return server;
}

Task<void> CliControlServer::start() { co_return; }

Task<void> MacosCliControlServer::applyPreference() { co_return; }

void MacosCliControlServer::stop() {
  // The server never listens here, so there is no connection to close.
  static std::set<int> connections;
  connections.clear();
}

Task<void> AppMenuBridge::install() { co_return; }

}  // namespace quelvo
