// `status`, and with --watch every status the daemon reports after it.
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/flags.h"
#include "internal/cliapp/render_status.h"

namespace quelvovpn::cliapp {

namespace {

base::Error printStatus(const App& app, const ipc::StatusResult& s) {
  return app.Print(ipc::toJSON(s), [&](std::ostream& out) { return renderStatus(app, out, s); });
}

}  // namespace

base::Error cmdStatus(const base::Context& ctx, App& app, const Args& args) {
  FlagSet fs("status", app.err());
  bool watch = false;
  fs.Bool(watch, "watch", "keep printing as the state changes");
  if (auto err = parseFlags(fs, args)) return err;
  if (auto err = maxArgs(fs, 0)) return err;

  auto conn = app.Daemon(ctx);
  if (!conn.ok()) return conn.error();
  auto& daemon = **conn;
  ipc::StatusResult status;
  if (auto err = daemon.CallInto(ctx, "status", std::nullopt, status)) return err;
  if (auto err = printStatus(app, status)) return err;
  if (!watch) return nullptr;

  return daemon.Subscribe(
      ctx, "events", std::nullopt,
      [&](const std::string&, bool, const base::Json& data, const ipc::Error*, const std::string&) {
        if (data.is_null()) return true;
        ipc::StatusResult next;
        if (ipc::fromJSON(data, next)) return true;
        (void)printStatus(app, next);
        return true;
      });
}

}  // namespace quelvovpn::cliapp
