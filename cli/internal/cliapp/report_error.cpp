/*
 * Maps a failed command to an exit code and a message on the error stream by testing the error
 * chain against known causes in a fixed order. Cancellation comes first, then a missing sign-in,
 * an unreachable daemon, a backend answer and a daemon refusal; an error that matches none of them
 * prints its own text and ends as a general failure. permissionDenied refines the
 * unreachable-daemon case, so that the advice fits the cause.
 */
#include "internal/cliapp/report_error.h"

#include "internal/api/errors.h"
#include "internal/base/files.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/flags.h"
#include "internal/ipc/client.h"

namespace quelvovpn::cliapp {

namespace {

// A refused access to the socket, somewhere in the chain.
bool permissionDenied(const base::Error& err) {
  if (!err) return false;
  if (auto* sys = dynamic_cast<const base::SysError*>(err.get()); sys && sys->isPermission())
    return true;
  // An error can wrap several causes, as the one from Dial does with ErrNoDaemon and the system
  // error, so the search goes down each branch until one holds a permission error.
  for (const auto& cause : err.unwrap()) {
    if (permissionDenied(cause)) return true;
  }
  return false;
}

}  // namespace

int reportError(const base::Context& ctx, const App& app, const base::Error& err) {
  // A help request has printed its usage already; it is an answer, not a failure.
  if (!err || base::is(err, ErrHelp)) return kExitOK;
  auto& out = app.err();
  auto say = [&](const std::string& text, int code) {
    out << "quelvovpn: " << text << "\n";
    out.flush();
    return code;
  };
  // This must stay ahead of the daemon test: Dial wraps the context's error in ErrNoDaemon, so a
  // cancelled dial would otherwise be reported as a missing daemon.
  if (base::is(err, base::ErrCanceled) || (ctx.done() && ctx.err() && base::is(err, ctx.err()))) {
    out << "cancelled\n";
    out.flush();
    return kExitCancelled;
  }
  if (base::is(err, ErrNotSignedIn) || base::is(err, api::ErrNotSignedIn))
    return say(err.text(), kExitNotSignedIn);
  if (base::is(err, ipc::ErrNoDaemon)) {
    if (permissionDenied(err)) {
      return say(
          "this account may not use the QuelvoVPN daemon: run `sudo usermod -aG quelvovpn $USER`, "
          "then run "
          "`newgrp quelvovpn` (or log out and back in)",
          kExitNoDaemon);
    }
    return say(app.DaemonHint(), kExitNoDaemon);
  }
  if (const auto* backend = base::as<api::APIError>(err)) {
    // A 401 ends with code 3, like a missing sign-in, while another status such as 403 ends with
    // 5.
    if (backend->Status == 401) {
      say(backend->text(), kExitNotSignedIn);
      out << "the session is no longer valid; run `quelvovpn login`\n";
      out.flush();
      return kExitNotSignedIn;
    }
    return say(backend->text(), kExitRefused);
  }
  if (const auto* refusal = base::as<ipc::Error>(err)) {
    const std::string& text = refusal->Message;
    if (refusal->Code == "not_signed_in") return say(text, kExitNotSignedIn);
    if (refusal->Code == "permission_denied") return say(text, kExitPermissionDenied);
    return say(text, kExitRefused);
  }
  return say(err.text(), kExitFailure);
}

}  // namespace quelvovpn::cliapp
