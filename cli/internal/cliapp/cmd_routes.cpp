// `routes` (route): what goes through the running tunnel, and changes to it through the daemon.
#include "internal/base/strings.h"
#include "internal/base/tabwriter.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/flags.h"

namespace quelvovpn::cliapp {

namespace {

constexpr std::string_view kRoutesUsage =
    "Usage:\n"
    "  quelvovpn routes [list]                     what currently goes through the tunnel\n"
    "  quelvovpn routes add <cidr>... [--exclude]  send a destination through it, or around it\n"
    "  quelvovpn routes remove <cidr>...\n"
    "\n"
    "Changes apply to the running tunnel. To make them permanent, put them in the\n"
    "settings file (quelvovpn config set routes ...).\n";

base::Error renderRoutes(std::ostream& out, const std::vector<ipc::Route>& routes) {
  if (routes.empty()) {
    out << "no tunnel routes (nothing is connected)\n";
  } else {
    base::TabWriter tw(out);
    tw << "DESTINATION\tVIA\tINTERFACE\tSOURCE\n";
    for (const auto& r : routes) {
      std::string via = r.Via;
      if (r.Exclude && base::trimSpace(via).empty()) via = "(outside the tunnel)";
      tw << base::sprintf("%s\t%s\t%s\t%s\n", r.Destination, via, r.Interface, r.Source);
    }
    tw.flush();
  }
  if (!out) return base::newError("write standard output: the stream failed");
  return nullptr;
}

}  // namespace

base::Error cmdRoutes(const base::Context& ctx, App& app, const Args& args) {
  Args rest = args;
  std::string sub;
  if (!rest.empty() && !rest[0].starts_with("-")) {
    sub = rest[0];
    rest.erase(rest.begin());
  }
  FlagSet fs("routes", app.err());
  bool exclude = false;
  fs.Bool(exclude, "exclude",
          "with add/remove: keep the destination off the tunnel instead of on it");
  fs.setUsage([&] { app.err() << kRoutesUsage; });
  if (auto err = parseFlags(fs, rest)) return err;

  auto conn = app.Daemon(ctx);
  if (!conn.ok()) return conn.error();
  auto& daemon = **conn;

  if (sub.empty() || sub == "list" || sub == "ls") {
    base::Json data;
    if (auto err = daemon.Call(ctx, "routes.list", std::nullopt, &data)) return err;
    std::vector<ipc::Route> routes;
    if (auto err = ipc::fromJSON(data, routes)) return base::errorf("reading the routes: %w", err);
    base::Json shown = data.is_null() ? base::Json() : base::Json::array();
    for (const auto& r : routes) shown.push_back(ipc::toJSON(r));
    return app.Print(shown, [&](std::ostream& out) { return renderRoutes(out, routes); });
  }
  if (sub == "add" || sub == "remove" || sub == "rm" || sub == "del") {
    if (fs.args().empty())
      return base::newError("give at least one destination, for example 10.0.0.0/8");
    ipc::RouteParams p;
    p.Destinations = fs.args();
    p.Exclude = exclude;
    return daemon.Call(ctx, sub == "add" ? "routes.add" : "routes.remove", ipc::toJSON(p));
  }
  return base::errorf("unknown routes command %q", sub);
}

}  // namespace quelvovpn::cliapp
