// `devices`: the sessions signed in to the account; sign one or all others out; approve or
// decline the device link that another machine shows.
#include <charconv>

#include "internal/api/devices.h"
#include "internal/base/strings.h"
#include "internal/base/tabwriter.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/flags.h"
#include "internal/cliapp/input.h"

namespace quelvovpn::cliapp {

namespace {

// Reads or changes the account's signed-in sessions through the API client; the daemon is not
// involved. cmdDevices splits off the subcommand, parses the flags, obtains the client and hands
// both to one function per action. Listing builds a JSON array and a table from the same result,
// while the other actions confirm where needed, make their request and report through app.Info.
// The --yes flag is shared by the actions that ask a question. The two size constants bound the
// device name, the last column of the table.
constexpr std::size_t kMaxNameBytes = 24;
constexpr std::size_t kNameCutBytes = 23;

constexpr std::string_view kDevicesUsage =
    "Usage:\n"
    "  quelvovpn devices [list]          everything signed in to the account\n"
    "  quelvovpn devices revoke <id>     sign one device out\n"
    "  quelvovpn devices revoke-others   sign every other device out, keep this one\n"
    "\n"
    "Each row shows the platform, the app version, the address the device signed in\n"
    "from and how it signed in. That is your own account data, and it is what makes\n"
    "a session you do not recognise recognisable.\n";

// Text made of blanks counts as missing too; other text is returned with its surrounding spaces
// kept.
std::string orDash(const std::string& s) { return base::trimSpace(s).empty() ? "-" : s; }

// A signed 64-bit decimal integer, whole text.
std::optional<std::int64_t> parseID(const std::string& s) {
  std::string_view v = s;
  // from_chars does not accept a leading plus sign, so one is removed first: "+12" gives 12, and a
  // lone "+" leaves nothing and is refused.
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty() || v.starts_with('+')) return std::nullopt;
  std::int64_t id = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), id);
  // Both tests are needed. A number beyond 64 bits sets ec, while "12a" parses as 12 without an
  // error and is caught only because end stops at the "a".
  if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return id;
}

base::Error renderDevices(const App& app, std::ostream& out,
                          const std::vector<api::Device>& devices) {
  if (devices.empty()) {
    out << "no devices are signed in\n";
  } else {
    base::TabWriter tw(out);
    tw << "  ID\tPLATFORM\tVERSION\tSIGNED IN\tFROM\tLAST SEEN\tNAME\n";
    for (const auto& d : devices) {
      tw << base::sprintf("%s%d\t%s\t%s\t%s\t%s\t%s\t%s\n", d.Current ? "* " : "  ", d.ID,
                          orDash(d.Platform), orDash(d.AppVersion), orDash(d.LoginMethod),
                          orDash(d.IP), Ago(d.LastSeenAt, app.clock->wallNow()),
                          base::ellipsize(d.DeviceName, kMaxNameBytes, kNameCutBytes));
    }
    // The table goes through tw and the footer straight to out, so tw must be flushed first to
    // keep the footer below the rows.
    tw.flush();
    out << "\n* this device\n";
  }
  if (!out) return base::newError("write standard output: the stream failed");
  return nullptr;
}

base::Error listDevices(const base::Context& ctx, App& app, api::Client& client) {
  auto devices = client.Devices(ctx);
  if (!devices.ok()) return devices.error();
  base::Json list = base::Json::array();
  // The JSON form is an array even when there are no devices, so a script reads an empty list and
  // not the sentence that renderDevices prints.
  for (const auto& d : *devices) list.push_back(api::toJSON(d));
  return app.Print(list, [&](std::ostream& out) { return renderDevices(app, out, *devices); });
}

base::Error revoke(const base::Context& ctx, App& app, api::Client& client, const FlagSet& fs,
                   bool yes) {
  if (fs.args().empty())
    return base::newError("give the id of the device to sign out (see `quelvovpn devices`)");
  const auto id = parseID(fs.args()[0]);
  if (!id) return base::errorf("%q is not a device id", fs.args()[0]);
  // Without the list only the question about this session is lost; the revoke itself decides.
  bool current = false;
  // Looks up whether the given id is the session this program is using. An error from the list is
  // dropped on purpose and leaves current false.
  if (auto devices = client.Devices(ctx); devices.ok()) {
    for (const auto& d : *devices) current = current || (d.ID == *id && d.Current);
  }
  // Only signing out this very session asks first. Another device is signed out without a
  // question, and --yes skips the question here too.
  if (current && !yes &&
      !confirm(ctx, app, "That is this device. Signing it out will end this session. Continue?")) {
    return base::newError("cancelled");
  }
  if (auto err = client.RevokeDevice(ctx, *id)) return err;
  app.Info("Device %d signed out.", *id);
  return nullptr;
}

base::Error approve(const base::Context& ctx, App& app, api::Client& client, const FlagSet& fs,
                    bool yes) {
  if (fs.args().empty()) return base::newError("give the code shown on the other machine");
  const std::string& code = fs.args()[0];
  // The link's details are fetched before the question, so that the user sees which platform,
  // version and address is asking. A code the server does not accept ends the command here.
  auto info = client.DeviceLinkInfo(ctx, code);
  if (!info.ok()) return info.error();
  app.Info("A %s device running %s is asking to sign in, from %s.", orDash(info->Platform),
           orDash(info->AppVersion), orDash(info->IP));
  // Answering no is not a local cancel: the refusal is sent to the server as well, with true as
  // the last argument of ApproveDeviceLink meaning decline. With --yes that argument is false.
  const bool approved = yes || confirm(ctx, app, "Approve it?");
  if (auto err = client.ApproveDeviceLink(ctx, code, !approved)) return err;
  app.Info(approved ? "Approved." : "Declined.");
  return nullptr;
}

base::Error revokeOthers(const base::Context& ctx, App& app, api::Client& client, bool yes) {
  // Unlike a decline in approve, a no here sends nothing and ends with an error.
  if (!yes && !confirm(ctx, app, "Sign out every other device on this account?"))
    return base::newError("cancelled");
  auto revoked = client.RevokeOtherDevices(ctx);
  if (!revoked.ok()) return revoked.error();
  app.Info("Signed out %d device(s). This one is still signed in.", *revoked);
  return nullptr;
}

}  // namespace

base::Error cmdDevices(const base::Context& ctx, App& app, const Args& args) {
  Args rest = args;
  std::string sub;
  // Only a first word without a dash is a subcommand, so `devices --yes` still lists.
  if (!rest.empty() && !rest[0].starts_with("-")) {
    sub = rest[0];
    rest.erase(rest.begin());
  }
  FlagSet fs("devices", app.err());
  bool yes = false;
  fs.Bool(yes, "yes", "do not ask for confirmation");
  fs.setUsage([&] { app.err() << kDevicesUsage; });
  if (auto err = parseFlags(fs, rest)) return err;

  // The client is obtained before the subcommand is examined, so when that fails its error is
  // reported even for an unknown word.
  auto client = app.Client();
  if (!client.ok()) return client.error();
  api::Client& c = **client;
  if (sub.empty() || sub == "ls" || sub == "list") return listDevices(ctx, app, c);
  if (sub == "revoke") return revoke(ctx, app, c, fs, yes);
  if (sub == "approve") return approve(ctx, app, c, fs, yes);
  if (sub == "revoke-others" || sub == "revoke-all") return revokeOthers(ctx, app, c, yes);
  return base::errorf("unknown devices command %q", sub);
}

}  // namespace quelvovpn::cliapp
