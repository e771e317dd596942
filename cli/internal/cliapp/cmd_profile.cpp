// `profile`: the connection profile the server issued for one service and protocol, printed or
// written to a private file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

// The file is made private before it is emptied and the key material goes in, so an existing
// file that others could read never holds the profile, not even for a moment.
base::Error writeSecret(const std::string& path, const std::string& content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::sysError("open " + path, errno);
  auto failed = [&](const char* op) {
    const int code = errno;
    ::close(fd);
    return base::sysError(std::string(op) + " " + path, code);
  };
  if (::fchmod(fd, 0600) != 0) return failed("chmod");
  if (::ftruncate(fd, 0) != 0) return failed("truncate");
  std::string data = content;
  if (data.empty() || data.back() != '\n') data += '\n';
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed("write");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);  // a failure to close is not reported
  return nullptr;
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
