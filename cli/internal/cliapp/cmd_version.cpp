// `version` (-V, --version): this program's version and the daemon's.
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"

namespace quelvovpn::cliapp {

base::Error cmdVersion(const base::Context& ctx, App& app, const Args&) {
  base::Json doc = base::Json::object();
  std::optional<ipc::VersionResult> daemon;
  if (auto conn = app.Daemon(ctx); conn.ok()) {
    ipc::VersionResult v;
    if (!(*conn)->CallInto(ctx, "version", std::nullopt, v)) daemon = v;
    (*conn)->Close();
  }
  // Keys in byte order.
  if (daemon) {
    doc["daemon"] = daemon->Daemon;
    doc["daemon_privileged"] = daemon->Privileged;
    doc["daemon_protocol"] = daemon->Protocol;
  }
  doc["install"] = kInstall;
  doc["protocol"] = ipc::kProtocolVersion;
  doc["version"] = kVersion;
  std::string warning;
  if (daemon && daemon->Protocol != ipc::kProtocolVersion) {
    warning = base::sprintf(
        "this command line speaks control protocol %d and the daemon speaks %d; update whichever "
        "is older",
        ipc::kProtocolVersion, daemon->Protocol);
    doc["warning"] = warning;
  }
  return app.Print(doc, [&](std::ostream& out) {
    out << base::sprintf("quelvovpn %s (%s), control protocol %d\n", kVersion, kInstall,
                         ipc::kProtocolVersion);
    if (daemon && !daemon->Daemon.empty()) {
      out << base::sprintf("daemon %s, control protocol %v\n", daemon->Daemon, daemon->Protocol);
    } else {
      out << "daemon not running\n";
    }
    if (!warning.empty()) out << "\nwarning: " << warning << "\n";
    if (!out) return base::newError("write standard output: the stream failed");
    return base::Error();
  });
}

}  // namespace quelvovpn::cliapp
