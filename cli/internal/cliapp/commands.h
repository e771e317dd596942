#pragma once
// The command handlers. Each takes the command's cancellable context, the run's App and the
// arguments after the command name (global options already taken out), and answers an error
// that wraps its causes; only the entry prints it.
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/errors.h"

namespace quelvovpn::cliapp {

class App;

using Args = std::vector<std::string>;
using CommandHandler = base::Error (*)(const base::Context& ctx, App& app, const Args& args);

// The tunnel: connect (up), disconnect (down), status.
base::Error cmdConnect(const base::Context& ctx, App& app, const Args& args);
base::Error cmdDisconnect(const base::Context& ctx, App& app, const Args& args);
base::Error cmdStatus(const base::Context& ctx, App& app, const Args& args);

}  // namespace quelvovpn::cliapp
