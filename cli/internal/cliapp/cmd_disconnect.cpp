// `disconnect` (alias down): nothing connected is no failure.
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/flags.h"

namespace quelvovpn::cliapp {

// Asks the daemon to disconnect and closes the connection before judging the answer, so it is
// released on failure too. A refusal with the code "not_running" counts as success.
base::Error cmdDisconnect(const base::Context& ctx, App& app, const Args& args) {
  FlagSet fs("disconnect", app.err());
  if (auto err = parseFlags(fs, args)) return err;
  if (auto err = maxArgs(fs, 0)) return err;
  auto conn = app.Daemon(ctx);
  if (!conn.ok()) return conn.error();
  auto err = (*conn)->Call(ctx, "disconnect");
  (*conn)->Close();
  if (err) {
    const auto* refusal = base::as<ipc::Error>(err);
    // Errors that are not an ipc::Error, such as a broken connection, are passed on too.
    if (!refusal || refusal->Code != "not_running") return err;
    app.Info("Nothing was connected.");
    return nullptr;
  }
  app.Info("Disconnected.");
  return nullptr;
}

}  // namespace quelvovpn::cliapp
