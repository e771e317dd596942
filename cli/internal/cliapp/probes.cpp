// Short looks at the daemon for listings: every failure reads as "not running".
#include "internal/cliapp/app.h"

namespace quelvovpn::cliapp {

// One time limit covers both getting the connection and the call. The result is filled only when
// the call reports no error, so a partly read status is not returned.
std::optional<ipc::StatusResult> App::CurrentStatus(const base::Context& ctx) const {
  auto [probe, cancel] = base::withTimeout(ctx, kProbeTimeout);
  auto conn = Daemon(probe);
  std::optional<ipc::StatusResult> out;
  if (conn.ok()) {
    ipc::StatusResult status;
    if (!(*conn)->CallInto(probe, "status", std::nullopt, status)) out = std::move(status);
    (*conn)->Close();
  }
  cancel();
  return out;
}

std::optional<std::map<std::string, Availability>> App::ProtocolAvailability(
    const base::Context& ctx) const {
  auto [probe, cancel] = base::withTimeout(ctx, kProbeTimeout);
  auto conn = Daemon(probe);
  std::optional<std::map<std::string, Availability>> out;
  if (conn.ok()) {
    std::vector<ipc::Protocol> list;
    if (!(*conn)->CallInto(probe, "protocols.list", std::nullopt, list)) {
      // Created before the loop, so a daemon that lists no protocols gives an empty map, which
      // callers can tell from no answer at all.
      out.emplace();
      for (auto& p : list) (*out)[p.Name] = Availability{p.Available, std::move(p.Reason)};
    }
    (*conn)->Close();
  }
  cancel();
  return out;
}

}  // namespace quelvovpn::cliapp
