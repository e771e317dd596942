#include "internal/cliapp/app.h"

#include "internal/base/files.h"

namespace quelvovpn::cliapp {

const base::Error ErrNotSignedIn = base::newError("not signed in: run `quelvovpn login`");

base::Result<std::unique_ptr<App>> App::New(const std::string& configPath) {
  auto app = std::make_unique<App>();
  app->ConfigPath = cliconfig::Path(configPath);
  auto config = cliconfig::Load(app->ConfigPath);
  if (!config.ok()) return config.error();
  app->Config = std::move(*config);
  app->Config.Env();
  return app;
}

base::Result<std::unique_ptr<ipc::Client>> App::Daemon(const base::Context& ctx) const {
  return ipc::Dial(ctx, SocketPath.empty() ? Config.Socket : SocketPath);
}

std::string App::DaemonHint() const {
  if (base::lookPath("systemctl")) {
    return "the QuelvoVPN daemon is not running: start it with `sudo systemctl start quelvovpnd`";
  }
  return "the QuelvoVPN daemon is not running: start it with `sudo quelvovpnd`";
}

std::string App::socketShown() const { return ipc::socketPath(SocketPath.empty() ? Config.Socket : SocketPath); }

base::Error App::Print(const base::Json& value, const Renderer& render) const {
  if (JSON) {
    out() << base::encodeIndent(value) << "\n";
    out().flush();
    if (!out()) return base::newError("write standard output: the stream failed");
    return nullptr;
  }
  if (!render) return nullptr;
  auto err = render(out());
  out().flush();
  return err;
}

}  // namespace quelvovpn::cliapp
