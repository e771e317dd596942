// `login` (password or device link with a QR code), `logout`, and handing the session to the
// daemon so that it can bring tunnels up.
#include <unistd.h>

#include <climits>

#include "internal/api/auth.h"
#include "internal/api/claims.h"
#include "internal/base/strings.h"
#include "internal/cliapp/app.h"
#include "internal/cliapp/commands.h"
#include "internal/cliapp/flags.h"
#include "internal/cliapp/input.h"
#include "internal/termqr/render.h"

namespace quelvovpn::cliapp {

namespace {

// Signs in by password or by a link approved on a phone, stores the session, and passes a copy of
// it to the daemon. Both ways follow the same order: authenticate an anonymous client, save
// through app.SaveSession, then call handOverToDaemon. A failure in the first two steps ends the
// command, while a failed hand-over is only mentioned, since account commands work without the
// daemon. Logout runs the other way over the server, the local store and the daemon, and carries
// on past most failures so that one of them does not leave the others signed in.
constexpr auto kHandOverTimeout = std::chrono::seconds(5);

constexpr std::string_view kLoginUsage =
    "Usage: quelvovpn login [--qr] [--email <address>] [--password-stdin]\n"
    "\n"
    "Signs in to your QuelvoVPN account and stores the session on this machine.\n"
    "\n"
    "  --qr              show a QR code here, scan it with the QuelvoVPN app on a phone\n"
    "                    that is already signed in, and approve it there. Nothing secret\n"
    "                    is shown on screen: the code alone approves nothing, and only\n"
    "                    this process can complete the sign-in.\n"
    "  --password-stdin  read the password from standard input, for scripts:\n"
    "                      printf '%s' \"$QUELVO_PASSWORD\" | quelvovpn login --email "
    "you@example.com --password-stdin\n"
    "                    A password given as a command-line argument would be visible to\n"
    "                    every process on this machine, which is why no flag takes one.\n";

std::string hostName() {
  // The array starts out zeroed and gethostname is offered one byte less than its size, so the
  // last byte stays zero and the text is terminated even if the name was cut.
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

// An unknown name falls back to half blocks without an error, which is also the default of
// --qr-style.
termqr::Style qrStyle(const std::string& name) {
  const std::string s = base::toLower(name);
  if (s == "full" || s == "block") return termqr::Style::FullBlocks;
  if (s == "text" || s == "ascii") return termqr::Style::Text;
  return termqr::Style::HalfBlocks;
}

// Removes line ends only, however many there are, and keeps spaces, which may belong to the
// password: "pw \r\n" becomes "pw " with its space.
std::string withoutTrailingLineEnds(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

base::Result<std::string> readPassword(const base::Context& ctx, const App& app, bool fromStdin) {
  Input& in = stdinInput();
  if (fromStdin) {
    // Reads to the end of the input and not just one line, so a line break inside the text stays
    // part of the password and only those at the end go.
    auto all = in.readAll(ctx);
    if (!all.ok()) return all.error();
    return withoutTrailingLineEnds(std::move(*all));
  }
  // Without a terminal there is nobody to answer, so the command fails at once and names the flag
  // that scripts need.
  if (!in.isTerminal())
    return base::newError("there is no terminal to ask for a password; use --password-stdin");
  auto line = in.readSecretLine(ctx, app.err(), "Password: ");
  // Moves the cursor off the prompt's line before the result is checked, so that an error message
  // also starts on a line of its own.
  app.err() << "\n";
  app.err().flush();
  if (!line.ok()) return line.error();
  return withoutTrailingLineEnds(std::move(*line));
}

base::Error loginWithPassword(const base::Context& ctx, App& app, const std::string& emailFlag,
                              bool passwordStdin) {
  auto client = app.AnonymousClient();
  std::string email = emailFlag;
  if (email.empty()) {
    auto answer = prompt(ctx, app, "Email: ");
    if (!answer.ok()) return answer.error();
    email = *answer;
  }
  // The address is trimmed, whether typed or given by flag; the password below is not, apart from
  // its line ends.
  email = base::trimSpace(email);
  if (email.empty()) return base::newError("an email address is required");
  auto password = readPassword(ctx, app, passwordStdin);
  if (!password.ok()) return password.error();
  if (password->empty()) return base::newError("a password is required");

  if (auto err = client->SignIn(ctx, email, *password)) return err;
  // Saving comes before the hand-over: if the session cannot be stored, the command fails here and
  // the daemon never receives it.
  if (auto err = app.SaveSession(*client, "password")) return err;
  app.Info("Signed in as %s. The session is stored in %s.", email, app.Store->Describe());
  handOverToDaemon(ctx, app, *client, "password");
  return nullptr;
}

base::Error loginWithLink(const base::Context& ctx, App& app, const std::string& style) {
  auto client = app.AnonymousClient();
  auto started = client->StartDeviceLink(ctx, hostName());
  if (!started.ok()) return started.error();
  api::DeviceLink link = std::move(*started);
  // The drawing is made before anything is printed, so a failure to render leaves no half-finished
  // instructions on the screen.
  auto drawing = termqr::Render(link.VerifyURL, qrStyle(style));
  if (!drawing.ok()) return drawing.error();

  // Also in quiet and JSON mode: without the code nobody can approve anything.
  auto& err = app.err();
  err << "\n" << *drawing << "\n";
  err << base::sprintf("  Scan this with the QuelvoVPN app, or open:\n    %s\n", link.VerifyURL);
  err << base::sprintf("  If the camera cannot read it, enter this code by hand:\n    %s\n\n",
                       link.UserCode);
  err.flush();
  app.Info("Waiting for approval (the code expires in %d seconds)...", link.ExpiresIn);

  auto status = client->WaitForDeviceLink(ctx, link);
  if (!status.ok()) return status.error();
  // Expired and denied are regular outcomes that arrive as a status and not as an error, so they
  // get messages of their own. Any status other than "approved" stops here, before the session is
  // saved.
  if (*status == "expired") {
    return base::newError(
        "the code expired before it was approved; run `quelvovpn login --qr` again");
  }
  if (*status == "denied") return base::newError("the request was declined on the phone");
  if (*status != "approved") return base::errorf("unexpected link status %q", *status);

  if (auto failed = app.SaveSession(*client, "qr")) return failed;
  // No address was typed on this path, so it is taken from the access token's claims. It may be
  // missing, and then the message leaves it out.
  const std::string email = api::AccessClaims(client->Tokens().first).Email;
  if (!email.empty()) {
    app.Info("Signed in as %s. The session is stored in %s.", email, app.Store->Describe());
  } else {
    app.Info("Signed in. The session is stored in %s.", app.Store->Describe());
  }
  handOverToDaemon(ctx, app, *client, "qr");
  return nullptr;
}

}  // namespace

// Returns nothing on purpose: the sign-in has already succeeded, so a daemon that is absent or
// refuses is told to the user and does not fail the command.
void handOverToDaemon(const base::Context& parent, App& app, const api::Client& client,
                      const std::string& loginMethod) {
  // One limit of five seconds covers both connecting and the request, so a daemon that hangs
  // cannot hold up the login for longer.
  auto [ctx, cancel] = base::withTimeout(parent, kHandOverTimeout);
  auto conn = app.Daemon(ctx);
  if (!conn.ok()) {
    app.Info("The daemon is not running, so only account commands will work until it is started.");
    cancel();
    return;
  }
  auto& daemon = **conn;
  // Must come before the tokens are sent: if the check of the other end fails, the request is not
  // made and the tokens stay in this process.
  base::Error failed = daemon.CheckPeerForSession();
  if (!failed) {
    const auto [access, refresh] = client.Tokens();
    const auto claims = api::AccessClaims(access);
    ipc::AuthLoginParams p;
    p.AccessToken = access;
    p.RefreshToken = refresh;
    p.Email = claims.Email;
    p.ClientID = claims.ClientID;
    p.LoginMethod = loginMethod;
    failed = daemon.Call(ctx, "auth.login", ipc::toJSON(p));
  }
  if (failed) {
    app.Info("Signed in, but the daemon did not accept the session: %v", failed);
  } else {
    app.Info("The daemon has the session and can bring tunnels up.");
  }
  // Reached after success and after refusal alike, so the connection and the timer are released in
  // both cases.
  daemon.Close();
  cancel();
}

base::Error cmdLogin(const base::Context& ctx, App& app, const Args& args) {
  FlagSet fs("login", app.err());
  bool qr = false, passwordStdin = false;
  std::string email, style = "half";
  fs.Bool(qr, "qr", "sign in by scanning a QR code with the phone app");
  fs.String(email, "email", "account email (prompted when absent)");
  fs.Bool(passwordStdin, "password-stdin", "read the password from standard input");
  fs.String(style, "qr-style", "how to draw the QR code: half, full or ascii");
  fs.setUsage([&] { app.err() << kLoginUsage; });
  if (auto err = parseFlags(fs, args)) return err;
  if (auto err = maxArgs(fs, 0)) return err;
  // --qr takes precedence, and --email and --password-stdin then have no effect. In the same way,
  // --qr-style matters only together with --qr.
  if (qr) return loginWithLink(ctx, app, style);
  return loginWithPassword(ctx, app, email, passwordStdin);
}

base::Error cmdLogout(const base::Context& ctx, App& app, const Args& args) {
  FlagSet fs("logout", app.err());
  bool localOnly = false;
  fs.Bool(localOnly, "local-only", "forget the session here but leave it signed in on the server");
  if (auto err = parseFlags(fs, args)) return err;
  if (auto err = maxArgs(fs, 0)) return err;

  auto client = app.Client();
  // Not being signed in is no reason to stop: the store and the daemon may still hold something,
  // so the steps below run anyway. Other errors end the command with nothing changed.
  if (!client.ok() && !base::is(client.error(), ErrNotSignedIn)) return client.error();
  // With --local-only the server is not told, but the local store and the daemon are still
  // cleared.
  if (client.ok() && !localOnly) {
    if (auto failed = (*client)->Logout(ctx)) {
      app.Info("The server did not confirm the sign-out (%v); the local session is removed anyway.",
               failed);
    }
  }
  // A store that cannot be cleared (a keyring without its collection) is reported only after
  // the daemon is signed out too, so that no tunnel can still come up on this session.
  base::Error notCleared;
  if (app.Store) {
    // ErrNotSignedIn from the store means there was nothing to remove, which is the wanted result
    // and so no failure.
    if (auto failed = app.Store->Clear(); failed && !base::is(failed, tokens::ErrNotSignedIn))
      notCleared = failed;
  }
  // A daemon that cannot be reached is passed over in silence, and the answer to the call is
  // ignored.
  if (auto conn = app.Daemon(ctx); conn.ok()) {
    (void)(*conn)->Call(ctx, "auth.logout");
    (*conn)->Close();
  }
  // Only now is a store failure returned, in place of the "Signed out." message, because the
  // stored session may still be there.
  if (notCleared) return notCleared;
  app.Info("Signed out.");
  return nullptr;
}

}  // namespace quelvovpn::cliapp
