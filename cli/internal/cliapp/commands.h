#pragma once
// The command handlers. Each takes the command's cancellable context, the run's App and the
// arguments after the command name (global options already taken out), and answers an error
// that wraps its causes; only the entry prints it.
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/errors.h"

namespace quelvovpn::api {
class Client;
}

namespace quelvovpn::cliapp {

class App;

using Args = std::vector<std::string>;
using CommandHandler = base::Error (*)(const base::Context& ctx, App& app, const Args& args);

// The tunnel: connect (up), disconnect (down), status.
base::Error cmdConnect(const base::Context& ctx, App& app, const Args& args);
base::Error cmdDisconnect(const base::Context& ctx, App& app, const Args& args);
base::Error cmdStatus(const base::Context& ctx, App& app, const Args& args);

// The account: login, logout, devices, profile.
base::Error cmdLogin(const base::Context& ctx, App& app, const Args& args);
base::Error cmdLogout(const base::Context& ctx, App& app, const Args& args);
base::Error cmdDevices(const base::Context& ctx, App& app, const Args& args);
base::Error cmdProfile(const base::Context& ctx, App& app, const Args& args);
// Writes a profile to a 0600 file that replaces the path (never written into in place).
base::Error writeSecret(const std::string& path, const std::string& content);
// Offers the client's session to the daemon within 5 s; only ever prints notices.
void handOverToDaemon(const base::Context& ctx, App& app, const api::Client& client,
                      const std::string& loginMethod);

// Around the tunnel: list (ls), routes (route), split; and config, version.
base::Error cmdList(const base::Context& ctx, App& app, const Args& args);
base::Error cmdRoutes(const base::Context& ctx, App& app, const Args& args);
base::Error cmdSplit(const base::Context& ctx, App& app, const Args& args);
base::Error cmdConfig(const base::Context& ctx, App& app, const Args& args);
base::Error cmdVersion(const base::Context& ctx, App& app, const Args& args);

}  // namespace quelvovpn::cliapp
