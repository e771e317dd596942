// `connect` (alias up): flags merged over the settings, one "connect" request to the daemon.
#include <string_view>

#include "internal/base/files.h"
#include "internal/base/strings.h"
#include "internal/base/times.h"
#include "internal/catalog/catalog.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/flags.h"
#include "internal/cliapp/render_status.h"
#include "kestrix/core/guard/profile_guard.h"

namespace quelvovpn::cliapp {

namespace {

// Builds one request for the daemon out of command-line flags and app.Config, sends it, and prints
// the status that comes back. cmdConnect parses into ConnectFlags, then fills each parameter
// through a small helper that prefers the flag and falls back to the setting. The protocol name is
// resolved, and a profile file is read and checked, before the daemon is contacted, so bad input
// ends the command without a request. The wait limit applies only with --wait. The reply goes to
// app.Print both as JSON and as a callback to printConnected.
constexpr auto kDefaultWaitTimeout = std::chrono::seconds(90);
// A profile is a small text; anything larger is not one.
constexpr std::size_t kMaxProfileBytes = 1 << 20;

constexpr std::string_view kConnectUsage =
    "Usage: quelvovpn connect [<vpn>] [flags]\n"
    "\n"
    "Brings a tunnel up. The VPN may be named as an argument or with --service, by\n"
    "id or by part of its name or location. Anything not given falls back to the\n"
    "settings file, and then to what the server's profile says.\n"
    "\n"
    "  quelvovpn connect                               the only VPN, its best protocol\n"
    "  quelvovpn connect amsterdam --protocol vless2   one command, any tunnel\n"
    "  quelvovpn connect --service 1485 --dns 9.9.9.9 --exclude 192.168.0.0/16 --wait\n"
    "  quelvovpn connect --config-file ./my.conf       a profile you already hold\n"
    "\n"
    "Once the routing is in place the daemon checks that traffic actually passes,\n"
    "and takes the tunnel back down if it does not -- a tunnel that holds the\n"
    "default route and carries nothing will otherwise lock you out of a machine you\n"
    "reached over the network. --no-check skips it.\n"
    "\n"
    "Flags:\n";

// Holds the raw flag values before any setting is merged in. An empty string, an empty list or a
// zero MTU stands for "not given"; the optionalBool flags cannot be told apart that way, so boolOr
// asks the FlagSet whether they were set.
struct ConnectFlags {
  std::string service, protocol, kestrixMode, socksListen, httpListen, configFile;
  std::int64_t acceptCompanyActivity = 0;
  std::int64_t mtu = 0;
  stringList dns, routes, excludes;
  optionalBool ipv6, killSwitch, proxyOnly, lanProxy;
  bool wait = false;
  bool noCheck = false;
  std::chrono::nanoseconds timeout = kDefaultWaitTimeout;

  // Binds the flags to this object's fields, so the object must outlive the parsing of fs. The
  // names "ipv6", "kill-switch", "proxy-only" and "lan-proxy" are repeated as text in cmdConnect's
  // boolOr calls and must stay the same in both places.
  void define(FlagSet& fs) {
    fs.String(service, "service", "which VPN: its id, or part of its name or location");
    fs.String(protocol, "protocol", "which protocol (see `quelvovpn list --protocols`)");
    fs.String(
        kestrixMode, "kestrix-mode",
        "KESTRIX diagnostics: auto, u1, or u2 (hybrid off); narrows the account's grant only");
    fs.Int(acceptCompanyActivity, "accept-company-activity",
           "acknowledge company node destination metadata collection policy version shown by a "
           "refused corporate "
           "connection");
    fs.Var(dns, "dns", "DNS servers to use while connected (repeatable, or comma-separated)");
    fs.Var(routes, "route", "send this destination through the tunnel (repeatable)");
    fs.Var(excludes, "exclude", "keep this destination off the tunnel (repeatable)");
    fs.Int(mtu, "mtu", "tunnel MTU (0 lets the profile decide)");
    fs.Var(ipv6, "ipv6", "route IPv6 through the tunnel");
    fs.Var(killSwitch, "kill-switch", "block traffic that would leave outside the tunnel");
    fs.Var(
        proxyOnly, "proxy-only",
        "expose local SOCKS5/HTTP proxy through the tunnel without changing system routes or DNS");
    fs.String(socksListen, "socks-listen",
              "SOCKS5 proxy listen address (default 127.0.0.1:1080 with --proxy-only, 0.0.0.0:1080 "
              "with --lan-proxy)");
    fs.String(httpListen, "http-listen",
              "HTTP proxy listen address (default 127.0.0.1:8080 with --proxy-only, 0.0.0.0:8080 "
              "with --lan-proxy)");
    fs.Var(lanProxy, "lan-proxy",
           "allow LAN devices (PS5, Xbox, Switch, Quest, Smart TV) to use the HTTP/SOCKS5 proxy on "
           "0.0.0.0:8080 and "
           "0.0.0.0:1080");
    fs.String(configFile, "config-file",
              "connect with a profile from a file instead of the account");
    fs.Bool(wait, "wait", "wait until the tunnel is up, and fail if it is not");
    fs.Bool(noCheck, "no-check", "do not verify that traffic passes before keeping the tunnel");
    fs.Duration(timeout, "timeout", "how long to wait with --wait");
  }
};

// The first value that is not blank, taken as it is; empty when both are blank.
std::string nonBlankOrEmpty(const std::string& a, const std::string& b) {
  if (!base::trimSpace(a).empty()) return a;
  if (!base::trimSpace(b).empty()) return b;
  return "";
}

std::vector<std::string> listOr(const stringList& flag, const std::vector<std::string>& setting) {
  return flag.items.empty() ? setting : flag.items;
}

// Goes by whether the flag was given and not by its value, so an explicit false can override a
// true in the settings. When neither has a value the result is empty, which leaves the choice to
// the daemon's side.
std::optional<bool> boolOr(const FlagSet& fs, const char* name, const optionalBool& flag,
                           const std::optional<bool>& setting) {
  return fs.isSet(name) ? flag.value : setting;
}

base::Error printConnected(std::ostream& out, const ipc::StatusResult& s, bool waited) {
  if (s.State == "connected") {
    out << base::sprintf("Connected to %s over %s.\n", serviceLabel(s), s.Protocol);
    if (!s.ProxyListenSocks.empty() || !s.ProxyListenHTTP.empty()) {
      auto shown = [](const std::string& a) {
        return base::trimSpace(a).empty() ? std::string("off") : a;
      };
      out << base::sprintf("Proxy listening \u2014 SOCKS5: %s  HTTP: %s (mode: %s)\n",
                           shown(s.ProxyListenSocks), shown(s.ProxyListenHTTP),
                           s.ProxyOnly ? "proxy-only" : "tunnel + proxy");
    }
  } else {
    // Any state other than "connected" ends up here. The hint about --wait is left out when the
    // caller has already waited.
    out << base::sprintf("Connecting to %s over %s...\n", serviceLabel(s), s.Protocol);
    if (!waited) out << "Run `quelvovpn status` to see whether it came up, or use --wait.\n";
  }
  // A failed stream stays failed, so one test at the end covers all the writes above.
  if (!out) return base::newError("write standard output: the stream failed");
  return nullptr;
}

}  // namespace

base::Error cmdConnect(const base::Context& ctx, App& app, const Args& args) {
  FlagSet fs("connect", app.err());
  ConnectFlags f;
  f.define(fs);
  fs.setUsage([&] {
    app.err() << kConnectUsage;
    fs.printDefaults();
  });
  if (auto err = parseFlags(fs, args)) return err;
  if (auto err = maxArgs(fs, 1)) return err;
  // --service wins over the positional name when both are given.
  const std::string service = f.service.empty() && !fs.args().empty() ? fs.args()[0] : f.service;

  const auto& config = app.Config;
  ipc::ConnectParams p;
  p.Service = nonBlankOrEmpty(service, config.Service);
  p.Protocol = nonBlankOrEmpty(f.protocol, config.Protocol);
  // An empty protocol is allowed and is sent as it is. A name that was given, by flag or by
  // setting, must be in the catalog, and an unknown one is answered with the list of known names.
  if (!p.Protocol.empty()) {
    const catalog::Protocol* proto = catalog::Resolve(p.Protocol);
    if (!proto) {
      std::vector<std::string> names;
      for (const auto& row : catalog::All()) names.push_back(row.Name);
      return base::errorf("unknown protocol %q; known protocols are: %s", p.Protocol,
                          base::join(names, ", "));
    }
    // Whatever form of the name Resolve accepted, the request and the profile check below use the
    // catalog's own name.
    p.Protocol = proto->Name;
  }
  p.KestrixMode = f.kestrixMode;
  p.CompanyActivityVersion = f.acceptCompanyActivity;
  p.DNS = listOr(f.dns, config.DNS);
  p.Routes = listOr(f.routes, config.Routes);
  p.ExcludeRoutes = listOr(f.excludes, config.ExcludeRoutes);
  p.MTU = f.mtu != 0 ? f.mtu : config.MTU;
  p.IPv6 = boolOr(fs, "ipv6", f.ipv6, config.IPv6);
  p.KillSwitch = boolOr(fs, "kill-switch", f.killSwitch, config.KillSwitch);
  p.ProxyOnly = boolOr(fs, "proxy-only", f.proxyOnly, config.ProxyOnly);
  p.ProxyLANAllow = boolOr(fs, "lan-proxy", f.lanProxy, config.ProxyLANAllow);
  p.ProxyListenSocks = nonBlankOrEmpty(f.socksListen, config.ProxyListenSocks);
  p.ProxyListenHTTP = nonBlankOrEmpty(f.httpListen, config.ProxyListenHTTP);
  p.Wait = f.wait;
  p.NoCheck = f.noCheck;
  // The file is read here and its text is sent along, so the daemon does not depend on reaching
  // the path. This must come after the protocol is resolved, because guardProfile is given that
  // name.
  if (!f.configFile.empty()) {
    auto text = base::readFile(f.configFile, kMaxProfileBytes);
    if (!text.ok()) return text.error();
    auto guarded = kestrix::core::guard::guardProfile(p.Protocol, *text);
    if (!guarded.accepted()) return base::errorf("%s: %s", f.configFile, guarded.refusal);
    // What is sent is the text returned by the guard and not the bytes read from the file, so the
    // check cannot be bypassed by using *text here.
    p.ConfigText = std::move(*guarded.text);
    p.ConfigFile = f.configFile;
  }

  auto conn = app.Daemon(ctx);
  if (!conn.ok()) return conn.error();
  auto& daemon = **conn;

  // Starts out as the caller's context with a cancel that does nothing, so that the call and the
  // cancel below are the same with and without --wait.
  base::CancelContext limited{ctx, [] {}};
  if (f.wait) limited = base::withTimeout(ctx, f.timeout);
  ipc::StatusResult status;
  // A passed limit is the read's own time-out error.
  auto err = daemon.CallInto(limited.ctx, "connect", ipc::toJSON(p), status);
  // The timer and the connection are released before err is looked at, so a failed call gives them
  // up as well.
  limited.cancel();
  daemon.Close();
  if (err) return err;
  return app.Print(ipc::toJSON(status),
                   [&](std::ostream& out) { return printConnected(out, status, f.wait); });
}

}  // namespace quelvovpn::cliapp
