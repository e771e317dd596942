// What `list --settings` shows: the settings in force and where things live.
#include "internal/cliapp/app.h"

namespace quelvovpn::cliapp {

SettingsSnapshotResult App::SettingsSnapshot(const base::Context&,
                                             const std::optional<ipc::StatusResult>& status) const {
  SettingsSnapshotResult r;
  r.ConfigPath = ConfigPath;
  r.APIBase = apiBase();
  // Without a store the description stays empty and the session lookup below is skipped.
  r.TokenStore = Store ? Store->Describe() : "";
  r.Socket = socketShown();
  r.DaemonRunning = status.has_value();
  if (status) r.SignedInAs = status->Email;
  // The daemon's account wins; the stored session is consulted when no status came or its email is
  // empty. A failed load leaves the field empty and does not fail the listing.
  if (r.SignedInAs.empty() && Store) {
    if (auto session = Store->Load(); session.ok()) r.SignedInAs = session->Email;
  }
  r.Service = Config.Service;
  r.Protocol = Config.Protocol;
  r.DNS = Config.DNS;
  r.Routes = Config.Routes;
  r.Excludes = Config.ExcludeRoutes;
  // An unset option is shown as false, the same as one switched off.
  r.IPv6 = Config.IPv6.value_or(false);
  r.MTU = Config.MTU;
  r.KillSwitch = Config.KillSwitch.value_or(false);
  return r;
}

}  // namespace quelvovpn::cliapp
