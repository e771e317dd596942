// `list` (ls, -l, --list): the VPNs on the account, the protocols and where each can run, and
// the settings in force.
#include <set>

#include "internal/api/services.h"
#include "internal/base/strings.h"
#include "internal/base/tabwriter.h"
#include "internal/catalog/catalog.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/flags.h"
#include "internal/cliapp/listing.h"

namespace quelvovpn::cliapp {

namespace {

// Gathers account, daemon and catalog data into one listing, then prints that as JSON or as up to
// three tables. cmdList fetches the services first, because the protocols they offer decide which
// catalog rows are shown, and takes the daemon's status once for both the connected mark and the
// settings. An account error is fatal only when nothing but services was asked for; otherwise it
// is kept, the other sections are printed and the error follows them. The row functions leave out
// empty optional fields, so a reader of the JSON must treat a missing key as "no value".
constexpr std::size_t kMaxNameBytes = 32;
constexpr std::size_t kMaxLocationBytes = 20;
constexpr std::size_t kMaxNotesBytes = 64;
constexpr std::size_t kRenewsBytes = 10;
constexpr const char* kNoDaemonReason = "the daemon is not running, so this cannot be checked";

constexpr std::string_view kListUsage =
    "Usage: quelvovpn list [--services] [--protocols] [--settings] [--all]\n"
    "\n"
    "With no flags, prints everything: the VPNs on the account, the protocols and\n"
    "where each one can run, and the settings in force.\n"
    "\n"
    "  --services   only the VPNs\n"
    "  --protocols  only the protocols\n"
    "  --settings   only the settings\n"
    "  --all        include protocols no VPN on this account offers\n";

// An empty value produces no key at all instead of an empty string. Fields that must be present
// whatever their value are assigned directly in the functions below.
void putText(base::Json& j, const char* key, const std::string& v) {
  if (!v.empty()) j[key] = v;
}
void putList(base::Json& j, const char* key, const std::vector<std::string>& v) {
  if (!v.empty()) j[key] = v;
}

// The id, name and protocols are always written, while "connected" appears only when true, so its
// absence means not connected.
base::Json toJSON(const serviceRow& r) {
  base::Json j = base::Json::object();
  putText(j, "vpn_tier", r.VPNTier);
  j["id"] = r.ID;
  j["name"] = r.Name;
  putText(j, "location", r.Location);
  putText(j, "country", r.Country);
  putText(j, "ipv4", r.IPv4);
  putText(j, "renews", r.Renews);
  j["protocols"] = r.Protocols;
  if (r.Connected) j["connected"] = true;
  return j;
}

// Both flags are written even when false: on_account says whether a VPN of this account offers the
// protocol, available whether it can run here. The two are independent of each other.
base::Json toJSON(const protocolRow& r) {
  base::Json j = base::Json::object();
  j["name"] = r.Name;
  j["title"] = r.Title;
  putText(j, "engine", r.Engine);
  putText(j, "description", r.Description);
  j["on_account"] = r.OnAccount;
  j["available"] = r.Available;
  putText(j, "reason", r.Reason);
  return j;
}

base::Json toJSON(const settingsRow& r) {
  base::Json j = base::Json::object();
  j["config_path"] = r.ConfigPath;
  j["api_base"] = r.APIBase;
  j["token_store"] = r.TokenStore;
  j["socket"] = r.Socket;
  j["daemon_running"] = r.DaemonRunning;
  putText(j, "signed_in_as", r.SignedInAs);
  putText(j, "default_service", r.DefaultService);
  putText(j, "default_protocol", r.DefaultProtocol);
  putList(j, "dns", r.DNS);
  putList(j, "routes", r.Routes);
  putList(j, "exclude_routes", r.ExcludeRoutes);
  j["ipv6"] = r.IPv6;
  // Zero stands for no MTU set, and so is left out both here and in the settings table.
  if (r.MTU != 0) j["mtu"] = r.MTU;
  j["kill_switch"] = r.KillSwitch;
  return j;
}

const char* onOff(bool b) { return b ? "on" : "off"; }

// An empty list has two readings: an account with the free VPN gets an explanation, and any other
// gets "(none)". renderListing does not call this after an account error, because "(none)" would
// then be a false statement.
void renderServices(std::ostream& out, const listing& l) {
  out << "VPNs on this account\n";
  if (!l.Services.empty()) {
    base::TabWriter tw(out);
    tw << "  ID\tNAME\tLOCATION\tADDRESS\tRENEWS\tPROTOCOLS\n";
    for (const auto& r : l.Services) {
      tw << base::sprintf("%s%s\t%s\t%s\t%s\t%s\t%s\n", r.Connected ? "* " : "  ", r.ID,
                          base::ellipsize(listServiceName(r), kMaxNameBytes, kMaxNameBytes - 1),
                          base::ellipsize(r.Location, kMaxLocationBytes, kMaxLocationBytes - 1),
                          r.IPv4, base::cutUtf8(r.Renews, kRenewsBytes),
                          base::join(r.Protocols, ", "));
    }
    tw.flush();
  } else if (l.HasFreeVpn) {
    out << "  FREE VPN is active on this account (connect via the QuelvoVPN desktop/mobile app; "
           "CLI/router mode "
           "requires a SHARED or PERSONAL plan)\n";
  } else {
    out << "  (none)\n";
  }
  out << "\n";
}

void renderProtocols(std::ostream& out, const listing& l) {
  out << "Protocols\n";
  base::TabWriter tw(out);
  tw << "  NAME\tTITLE\tHERE\tENGINE\tNOTES\n";
  for (const auto& r : l.Protocols) {
    // The notes column explains a "no" when a reason is known and otherwise describes the
    // protocol. A protocol that can run shows its description even if a reason was filled in.
    std::string notes = r.Available || r.Reason.empty() ? r.Description : r.Reason;
    tw << base::sprintf("  %s\t%s\t%s\t%s\t%s\n", r.Name, r.Title, r.Available ? "yes" : "no",
                        r.Engine, base::ellipsize(notes, kMaxNotesBytes, kMaxNotesBytes - 1));
  }
  tw.flush();
  out << "\n";
}

void renderSettings(std::ostream& out, const settingsRow& s) {
  out << "Settings\n";
  base::TabWriter tw(out);
  tw << base::sprintf("  settings file\t%s\n", s.ConfigPath);
  tw << base::sprintf("  API\t%s\n", s.APIBase);
  tw << base::sprintf("  session stored in\t%s\n", s.TokenStore);
  tw << base::sprintf("  signed in as\t%s\n",
                      s.SignedInAs.empty() ? std::string("(not signed in)") : s.SignedInAs);
  tw << base::sprintf("  daemon socket\t%s (%s)\n", s.Socket,
                      s.DaemonRunning ? "running" : "not running");
  // From here to the excluded routes, a row appears only if it has a value; the rows above and the
  // two switches below are always printed.
  if (!s.DefaultService.empty()) tw << base::sprintf("  default VPN\t%s\n", s.DefaultService);
  if (!s.DefaultProtocol.empty())
    tw << base::sprintf("  default protocol\t%s\n", s.DefaultProtocol);
  if (!s.DNS.empty()) tw << base::sprintf("  DNS\t%s\n", base::join(s.DNS, ", "));
  if (!s.Routes.empty()) tw << base::sprintf("  routes\t%s\n", base::join(s.Routes, ", "));
  if (!s.ExcludeRoutes.empty())
    tw << base::sprintf("  excluded\t%s\n", base::join(s.ExcludeRoutes, ", "));
  tw << base::sprintf("  IPv6\t%s\n", onOff(s.IPv6));
  tw << base::sprintf("  kill switch\t%s\n", onOff(s.KillSwitch));
  if (s.MTU > 0) tw << base::sprintf("  MTU\t%d\n", s.MTU);
  tw.flush();
}

}  // namespace

// A section that was not asked for and one that came out empty look the same here: the key is
// missing in both cases.
base::Json toJSON(const listing& l) {
  base::Json j = base::Json::object();
  if (!l.Services.empty()) {
    base::Json list = base::Json::array();
    for (const auto& r : l.Services) list.push_back(toJSON(r));
    j["services"] = std::move(list);
  }
  if (l.HasFreeVpn) j["has_free_vpn"] = true;
  if (!l.Protocols.empty()) {
    base::Json list = base::Json::array();
    for (const auto& r : l.Protocols) list.push_back(toJSON(r));
    j["protocols"] = std::move(list);
  }
  if (l.Settings) j["settings"] = toJSON(*l.Settings);
  return j;
}

// The tier is compared without regard to case or surrounding blanks, so " Shared " on a VPN named
// Amsterdam gives "Amsterdam · SHARED". This label is for the table; the JSON keeps the plain name
// and puts the tier in its own field.
std::string listServiceName(const serviceRow& row) {
  if (base::toLower(base::trimSpace(row.VPNTier)) == "shared") return row.Name + " \u00b7 SHARED";
  return row.Name;
}

base::Error renderListing(const App&, std::ostream& out, const listing& l,
                          const base::Error& accountError) {
  // An empty service list still needs its heading and text, so the wish to show it is carried in
  // showServices and not inferred from the list. The other two sections are recognised by having
  // content.
  if (l.showServices && !accountError) renderServices(out, l);
  if (!l.Protocols.empty()) renderProtocols(out, l);
  if (l.Settings) renderSettings(out, *l.Settings);
  if (!out) return base::newError("write standard output: the stream failed");
  return nullptr;
}

base::Error cmdList(const base::Context& ctx, App& app, const Args& args) {
  FlagSet fs("list", app.err());
  bool services = false, protocols = false, settings = false, all = false;
  fs.Bool(services, "services", "list only the VPNs on the account");
  fs.Bool(protocols, "protocols", "list only the protocols");
  fs.Bool(settings, "settings", "list only the current settings");
  fs.Bool(all, "all", "list every protocol, including those this account does not offer");
  fs.setUsage([&] { app.err() << kListUsage; });
  if (auto err = parseFlags(fs, args)) return err;
  if (auto err = maxArgs(fs, 0)) return err;
  // No section flag means all three. This must run before servicesOnly is worked out below.
  if (!services && !protocols && !settings) services = protocols = settings = true;

  listing l;
  l.showServices = services;
  base::Error accountError;
  std::vector<api::Service> known;
  // A listing of the VPNs alone has nothing else to show, so it fails on an account error.
  const bool servicesOnly = services && !protocols && !settings;
  // The account is read for the protocols too, since the services tell which protocols it offers.
  // Asking for the settings alone skips the request.
  if (services || protocols) {
    auto client = app.Client();
    if (!client.ok()) {
      if (servicesOnly) return client.error();
      accountError = client.error();
    } else if (auto list = (*client)->Services(ctx); !list.ok()) {
      if (servicesOnly) return list.error();
      accountError = list.error();
    } else {
      known = std::move(*list);
      // Asked only after the list was read and found empty, which saves a request for accounts
      // that do have services. After a failed read the flag stays false.
      if (known.empty()) l.HasFreeVpn = (*client)->HasFreeVpn(ctx);
    }
  }
  const auto status = app.CurrentStatus(ctx);

  // The union of the protocols of all services. It is filled even if the services themselves are
  // not to be listed, because the protocol section filters by it.
  std::set<std::string> offered;
  for (const auto& s : known) {
    serviceRow r;
    r.ID = s.ID;
    r.Name = s.DisplayName();
    r.Location = s.Location;
    r.VPNTier = s.VPNTier;
    r.Country = s.Flag;
    r.IPv4 = s.IPv4;
    r.Renews = s.DateRenews;
    r.Protocols = s.AvailableProtocols();
    // Marked only when the daemon reports this very service and the state is "connected"; a tunnel
    // still coming up gets no mark, and without a status no row does.
    r.Connected = status && status->Service == s.ID && status->State == "connected";
    // Must stay before the move below, which takes r.Protocols along with the row.
    offered.insert(r.Protocols.begin(), r.Protocols.end());
    if (services) l.Services.push_back(std::move(r));
  }

  if (protocols) {
    const auto availability = app.ProtocolAvailability(ctx);
    for (const auto& row : catalog::All()) {
      const bool onAccount = offered.count(row.Name) > 0;
      // Protocols that the account lacks are dropped unless --all is given. When no services are
      // known, through an error or an empty account, there is nothing to filter by and the whole
      // catalog is shown.
      if (!all && !known.empty() && !onAccount) continue;
      protocolRow p;
      p.Name = row.Name;
      p.Title = row.Title;
      p.Engine = row.Engine;
      p.Description = row.Description;
      p.OnAccount = onAccount;
      // Points into the availability map, which lives until the end of this block, or stays null
      // when there is no answer for this protocol.
      const Availability* a = nullptr;
      if (availability) {
        if (auto it = availability->find(row.Name); it != availability->end()) a = &it->second;
      }
      // Without an answer the protocol counts as not available, never as available by default.
      p.Available = a && a->available;
      p.Reason = a ? a->reason : kNoDaemonReason;
      l.Protocols.push_back(std::move(p));
    }
  }

  // Settings is optional in the listing, and filling it is what makes the section appear in both
  // output forms. The status fetched above is passed on, so this section and the connected mark
  // rest on the same reading.
  if (settings) {
    const auto snap = app.SettingsSnapshot(ctx, status);
    settingsRow s;
    s.ConfigPath = snap.ConfigPath;
    s.APIBase = snap.APIBase;
    s.TokenStore = snap.TokenStore;
    s.Socket = snap.Socket;
    s.DaemonRunning = snap.DaemonRunning;
    s.SignedInAs = snap.SignedInAs;
    s.DefaultService = snap.Service;
    s.DefaultProtocol = snap.Protocol;
    s.DNS = snap.DNS;
    s.Routes = snap.Routes;
    s.ExcludeRoutes = snap.Excludes;
    s.IPv6 = snap.IPv6;
    s.MTU = snap.MTU;
    s.KillSwitch = snap.KillSwitch;
    l.Settings = std::move(s);
  }

  if (auto err = app.Print(
          toJSON(l), [&](std::ostream& out) { return renderListing(app, out, l, accountError); })) {
    return err;
  }
  // Reported after the listing and on the error stream, so it does not mix with the output. The
  // command still succeeds, because the sections that could be read have been printed.
  if (accountError && !app.JSON) {
    app.err() << "\n" << base::sprintf("could not read the account: %v", accountError) << "\n";
    app.err().flush();
  }
  return nullptr;
}

}  // namespace quelvovpn::cliapp
