/*
 * Turns the argument list into one command's run and its exit code. Global options are stripped
 * first, then help is answered, the App is built from the settings path and the command is looked
 * up. The handler runs with a cancellable context that signals can end, and reportError turns its
 * error into the exit code.
 */
#include "run.h"

#include <iostream>

#include "command_table.h"
#include "internal/base/format.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/report_error.h"
#include "signals.h"
#include "usage.h"

namespace quelvovpn::cmd {

GlobalOptions takeGlobalOptions(std::vector<std::string>& args) {
  GlobalOptions g;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // With no argument after it, the option falls through to rest and is left for the command.
    // Otherwise the next argument is taken whatever it looks like: "--config --json" sets the path
    // to "--json". A repeated option keeps its last value.
    if (a == "--config" && i + 1 < args.size()) {
      g.configPath = args[++i];
    } else if (a.starts_with("--config=")) {
      g.configPath = a.substr(9);
    } else if (a == "--socket" && i + 1 < args.size()) {
      g.socketPath = args[++i];
    } else if (a.starts_with("--socket=")) {
      g.socketPath = a.substr(9);
    } else if (a == "--json") {
      g.json = true;
    } else if (a == "--quiet" || a == "-q") {
      g.quiet = true;
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return g;
}

int run(std::vector<std::string> args) {
  const GlobalOptions g = takeGlobalOptions(args);
  // Only the first remaining argument counts: "--json help" prints the general usage, while
  // "connect --help" goes to the handler.
  if (args.empty() || args[0] == "-h" || args[0] == "help" || args[0] == "--help") {
    std::cout << generalUsage();
    return cliapp::kExitOK;
  }
  const std::string name = args[0];
  args.erase(args.begin());

  auto made = cliapp::App::New(g.configPath);
  if (!made.ok()) {
    std::cerr << "quelvovpn: " << made.error().text() << "\n";
    return cliapp::kExitFailure;
  }
  cliapp::App& app = **made;
  app.JSON = g.json;
  app.Quiet = g.quiet;
  app.SocketPath = g.socketPath;

  const Command* command = findCommand(name);
  if (!command) {
    std::cerr << base::sprintf("quelvovpn: unknown command %q", name) << "\n\n" << generalUsage();
    return cliapp::kExitUnknownCommand;
  }

  auto [ctx, cancel] = base::withCancel(base::Context::background());
  base::Error err;
  {
    // The inner scope joins the watcher thread before the error is reported, so no signal can
    // cancel ctx from then on.
    SignalCancel signals(cancel);
    err = command->handler(ctx, app, args);
  }
  const int code = cliapp::reportError(ctx, app, err);
  cancel();
  return code;
}

}  // namespace quelvovpn::cmd
