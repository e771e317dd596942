// `profile`: the connection profile the server issued for one service and protocol, printed or
// written to a private file.
#include <sys/random.h>

#include "internal/api/services.h"
#include "internal/base/files.h"
#include "internal/base/strings.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/flags.h"

namespace quelvovpn::cliapp {

namespace {

constexpr std::string_view kProfileUsage =
    "Usage: quelvovpn profile [--service <id>] [--protocol <name>] [--out <file>]\n"
    "\n"
    "Prints the connection profile the server issued for one of your VPNs, exactly\n"
    "as it is: a WireGuard configuration, a client URL, a Hysteria YAML, an .ovpn\n"
    "file. Profiles contain key material: keep them to yourself, and prefer --out,\n"
    "which writes a file only you can read.\n"
    "\n"
    "Flags:\n";

std::string firstNonBlank(const std::string& a, const std::string& b) {
  if (!base::trimSpace(a).empty()) return a;
  if (!base::trimSpace(b).empty()) return b;
  return "";
}

std::string randomSuffix() {
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Still unique enough for one run: the temporary file is created exclusively anyway.
    return std::to_string(::getpid());
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

// The profile goes to a fresh 0600 file beside the target that then replaces it, so the key
// material is never in a file that others can read, not even for a moment, and an existing
// wider file is replaced rather than written into.
base::Error writeSecret(const std::string& path, const std::string& content) {
  std::string data = content;
  if (data.empty() || data.back() != '\n') data += '\n';
  const std::string dir = base::dirName(path);
  std::string name =
      path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  const std::string tmp = base::joinPath(dir, "." + name + "." + randomSuffix() + ".tmp");
  return base::writeFileReplace(path, tmp, data, 0600);
}

base::Error cmdProfile(const base::Context& ctx, App& app, const Args& args) {
  FlagSet fs("profile", app.err());
  std::string service, protocol, out;
  fs.String(service, "service", "which VPN (id, or part of its name)");
  fs.String(protocol, "protocol", "which protocol");
  fs.String(out, "out", "write to this file instead of standard output (created 0600)");
  fs.setUsage([&] {
    app.err() << kProfileUsage;
    fs.printDefaults();
  });
  if (auto err = parseFlags(fs, args)) return err;
  if (auto err = maxArgs(fs, 1)) return err;
  if (service.empty() && !fs.args().empty()) service = fs.args()[0];

  auto client = app.Client();
  if (!client.ok()) return client.error();
  auto chosen = (*client)->Service(ctx, firstNonBlank(service, app.Config.Service));
  if (!chosen.ok()) return chosen.error();
  const api::Service& s = *chosen;

  std::string wanted = firstNonBlank(protocol, app.Config.Protocol);
  if (wanted.empty()) {
    const auto available = s.AvailableProtocols();
    if (available.empty()) {
      return base::errorf("%s offers no usable protocol yet; it may still be provisioning",
                          s.DisplayName());
    }
    wanted = available.front();
  }
  auto artefact = s.ArtefactFor(wanted);
  if (!artefact.ok()) return artefact.error();

  if (app.JSON) {
    return app.Print(base::Json{{"service", s.ID},
                                {"protocol", artefact->Protocol},
                                {"artefact", artefact->Kind},
                                {"content", artefact->Content}});
  }
  if (!out.empty()) return writeSecret(out, artefact->Content);
  app.out() << artefact->Content << "\n";
  app.out().flush();
  if (!app.out()) return base::newError("write standard output: the stream failed");
  return nullptr;
}

}  // namespace quelvovpn::cliapp
