#pragma once
// What `list` shows: the VPNs on the account, the protocols with where each can run, and the
// settings in force.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "internal/base/errors.h"
#include "internal/base/json.h"

namespace quelvovpn::cliapp {

class App;

struct serviceRow {
  std::string VPNTier;
  std::string ID;
  std::string Name;
  std::string Location;
  std::string Country;
  std::string IPv4;
  std::string Renews;
  std::vector<std::string> Protocols;
  bool Connected = false;
};

struct protocolRow {
  std::string Name;
  std::string Title;
  std::string Engine;
  std::string Description;
  bool OnAccount = false;
  bool Available = false;
  std::string Reason;
};

struct settingsRow {
  std::string ConfigPath;
  std::string APIBase;
  std::string TokenStore;
  std::string Socket;
  bool DaemonRunning = false;
  std::string SignedInAs;
  std::string DefaultService;
  std::string DefaultProtocol;
  std::vector<std::string> DNS;
  std::vector<std::string> Routes;
  std::vector<std::string> ExcludeRoutes;
  bool IPv6 = false;
  std::int64_t MTU = 0;
  bool KillSwitch = false;
};

struct listing {
  std::vector<serviceRow> Services;
  bool HasFreeVpn = false;
  std::vector<protocolRow> Protocols;
  std::optional<settingsRow> Settings;
  // Which sections were asked for (not written).
  bool showServices = false;
};

base::Json toJSON(const listing& l);

// The name in the text listing: " · SHARED" added for a SHARED plan.
std::string listServiceName(const serviceRow& row);

// The text listing; accountError: the account could not be read (its block is left out).
base::Error renderListing(const App& app, std::ostream& out, const listing& l,
                          const base::Error& accountError);

}  // namespace quelvovpn::cliapp
