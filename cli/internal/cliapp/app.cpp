#include "internal/cliapp/app.h"

#include <unistd.h>

#include <climits>

#include "internal/api/claims.h"
#include "internal/base/files.h"

namespace quelvovpn::cliapp {

const base::Error ErrNotSignedIn = base::newError("not signed in: run `quelvovpn login`");

namespace {

constexpr const char* kEndpointMemoryFile = "api-endpoint.json";

std::string hostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

// A session record for the tokens, labelled from the access token's claims, falling back to
// the labels of the session it replaces.
tokens::Tokens sessionFor(const std::string& access, const std::string& refresh,
                          const tokens::Tokens* previous, const std::string& loginMethod) {
  const auto claims = api::AccessClaims(access);
  tokens::Tokens t;
  t.Access = access;
  t.Refresh = refresh;
  t.Email = claims.Email.empty() && previous ? previous->Email : claims.Email;
  t.ClientID = claims.ClientID.empty() && previous ? previous->ClientID : claims.ClientID;
  t.LoginMethod = loginMethod;
  t.AccessExpiry = api::AccessExpiry(access);
  return t;
}

}  // namespace

base::Result<std::unique_ptr<App>> App::New(const std::string& configPath) {
  auto app = std::make_unique<App>();
  app->ConfigPath = cliconfig::Path(configPath);
  auto config = cliconfig::Load(app->ConfigPath);
  if (!config.ok()) return config.error();
  app->Config = std::move(*config);
  app->Config.Env();
  app->Store = tokens::OpenOnUse(cliconfig::userDir());
  return app;
}

api::Identity App::Identity() const {
  return api::Identity{kPlatform, kVersion, kInstall, hostName()};
}

std::string App::apiBase() const {
  std::string base = Config.APIBase;
  if (base.empty()) {
    const auto bases = api::builtinBases();
    if (!bases.empty()) base = bases.front();
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string App::endpointMemoryPath() const {
  const std::string dir = cliconfig::userDir();
  if (dir.empty() || base::mkdirAll(dir, 0700)) return "";
  return base::joinPath(dir, kEndpointMemoryFile);
}

std::unique_ptr<api::Client> App::AnonymousClient() const {
  // A base named in the settings is used alone: no probing, no switching, no memory, even when
  // it is one of the built-in bases.
  if (!Config.APIBase.empty()) {
    return api::Client::New(apiBase(), Identity(),
                            api::Client::Options{.builtins = std::vector<std::string>{}});
  }
  auto client = api::Client::New(apiBase(), Identity());
  client->SetEndpointMemory(endpointMemoryPath());
  return client;
}

base::Result<std::unique_ptr<api::Client>> App::Client() {
  auto client = AnonymousClient();
  if (!Store) return ErrNotSignedIn;
  auto loaded = Store->Load();
  if (!loaded.ok()) {
    if (base::is(loaded.error(), tokens::ErrNotSignedIn)) return ErrNotSignedIn;
    return loaded.error();
  }
  client->SetTokens(loaded->Access, loaded->Refresh);
  client->OnTokens([this, previous = *loaded](const std::string& access,
                                              const std::string& refresh) {
    const auto session = sessionFor(access, refresh, &previous, previous.LoginMethod);
    if (auto failed = Store->Save(session)) {
      // Whatever the output mode: the next run would otherwise find a stale session.
      err() << base::sprintf("warning: could not save the refreshed session: %v", failed) << "\n";
      err().flush();
    }
  });
  return client;
}

base::Error App::SaveSession(const api::Client& client, const std::string& loginMethod) {
  if (!Store) return base::newError("no session store");
  const auto [access, refresh] = client.Tokens();
  return Store->Save(sessionFor(access, refresh, nullptr, loginMethod));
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

std::string App::socketShown() const {
  return ipc::socketPath(SocketPath.empty() ? Config.Socket : SocketPath);
}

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
