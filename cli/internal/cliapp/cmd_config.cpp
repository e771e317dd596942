// `config`: show and edit the settings file, one key at a time.
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/config_keys.h"
#include "internal/cliapp/flags.h"

namespace quelvovpn::cliapp {

namespace {

// Takes the first word as a subcommand and runs it against either the settings already loaded in
// app.Config or the file on disk. Showing and getting read app.Config, while setting and unsetting
// go through writeKey, which loads the document afresh, edits one entry and saves it. A write does
// not touch app.Config, so that copy keeps the old value for the rest of the run. The raw document
// and the typed settings are held side by side, because keys unknown to the typed form would be
// lost if it alone were saved.
constexpr std::string_view kConfigUsage =
    "Usage:\n"
    "  quelvovpn config show            the settings file as it stands\n"
    "  quelvovpn config path            where that file is\n"
    "  quelvovpn config get <key>\n"
    "  quelvovpn config set <key> <value>...\n"
    "  quelvovpn config unset <key>\n"
    "\n"
    "Keys: api_base, service, protocol, dns, routes, exclude_routes, ipv6, mtu,\n"
    "      kill_switch, auto_connect, socket, log_level\n"
    "\n"
    "Every one of these can also be given on the command line for a single run, or\n"
    "in the environment as QUELVOVPN_<KEY>. The file is only the lowest layer.\n";

// Changes one key in the file: what the file holds is read again without this run's
// environment, only the key's own entry changes, and keys this program does not know stay.
base::Error writeKey(const App& app, const std::string& typed,
                     const std::vector<std::string>& values) {
  auto doc = cliconfig::LoadDocument(app.ConfigPath);
  if (!doc.ok()) return doc.error();
  auto own = cliconfig::fromJSON(*doc);
  if (!own.ok()) return base::errorf("%s is not valid JSON: %w", app.ConfigPath, own.error());
  // An unset arrives here as an empty value list. A key or value that configSet refuses returns
  // now, before anything is saved.
  if (auto err = configSet(*own, typed, values)) return err;
  // The document is edited under the normalised key, since the spelling the user typed may differ
  // from it.
  const std::string key = normaliseKey(typed);
  // The typed settings are turned back into JSON only to learn what this one key became. If the
  // key is absent from that JSON, its entry is erased from the document rather than left with its
  // old value.
  const base::Json written = cliconfig::toJSON(*own);
  if (auto it = written.find(key); it != written.end()) {
    (*doc)[key] = *it;
  } else {
    doc->erase(key);
  }
  return cliconfig::SaveDocument(app.ConfigPath, *doc);
}

}  // namespace

base::Error cmdConfig(const base::Context&, App& app, const Args& args) {
  Args rest = args;
  std::string sub;
  // A leading dash means a flag, so sub stays empty and the command acts as show.
  if (!rest.empty() && !rest[0].starts_with("-")) {
    sub = rest[0];
    rest.erase(rest.begin());
  }
  FlagSet fs("config", app.err());
  fs.setUsage([&] { app.err() << kConfigUsage; });
  if (auto err = fs.Parse(rest)) return err;
  const auto& pos = fs.args();

  if (sub.empty() || sub == "show") {
    if (app.JSON) return app.Print(cliconfig::toJSON(app.Config));
    app.out() << app.ConfigPath << "\n"
              << base::encodeIndent(cliconfig::toJSON(app.Config)) << "\n";
    app.out().flush();
    return app.out() ? nullptr : base::newError("write standard output: the stream failed");
  }
  if (sub == "path") {
    app.out() << app.ConfigPath << "\n";
    app.out().flush();
    return nullptr;
  }
  if (sub == "get") {
    if (pos.empty()) return base::newError("give a key");
    auto value = configGet(app.Config, pos[0]);
    if (!value.ok()) return value.error();
    if (app.JSON) return app.Print(*value);
    app.out() << formatConfigValue(*value) << "\n";
    app.out().flush();
    return nullptr;
  }
  if (sub == "set") {
    if (pos.size() < 2) return base::newError("give a key and a value");
    if (auto err = writeKey(app, pos[0], {pos.begin() + 1, pos.end()})) return err;
    app.Info("%s written to %s", pos[0], app.ConfigPath);
    return nullptr;
  }
  if (sub == "unset") {
    if (pos.empty()) return base::newError("give a key");
    if (auto err = writeKey(app, pos[0], {})) return err;
    app.Info("%s cleared in %s", pos[0], app.ConfigPath);
    return nullptr;
  }
  return base::errorf("unknown config command %q", sub);
}

}  // namespace quelvovpn::cliapp
