// Signing in and out with the real program: the session stored, the daemon handed the session,
// and what fails before anything is sent or stored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli_world.h"

namespace quelvovpn::test {
namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using ::testing::HasSubstr;
using ::testing::Not;

// GoogleTest builds a new fixture for each test, so request counts and stored sessions start from
// nothing each time. Within one test they add up over the runs, which the counting checks rely on.
class Login : public ::testing::Test {
 protected:
  CliWorld world;
  std::string token = CliWorld::access("me@example.com");

  // The handler runs later, while the program under test is talking to the backend, so the
  // password and the cookie choice are captured by value. The token is read through the fixture at
  // that moment. Any password but the given one gets a 401, which makes a successful sign-in proof
  // that the right bytes arrived.
  void acceptPassword(const std::string& password, bool withCookie = true) {
    world.backend->on("POST", "/sign-in", [=, this](const FakeRequest& r) {
      const auto body = r.json();
      if (body.value("password", "") != password)
        return FakeResponse::refusal(401, "Invalid email or password");
      auto reply = FakeResponse::success({{"token", token}});
      // The refresh token travels only in this cookie; without it the reply still carries a
      // valid-looking access token but nothing to renew it with.
      if (withCookie) reply.setCookie("refresh_token=rt-new; Path=/; HttpOnly");
      return reply;
    });
  }
};

TEST_F(Login, APasswordSignInStoresTheSessionAndHandsItToTheDaemon) {
  for (const bool keyring : {false, true}) {
    SCOPED_TRACE(keyring ? "keyring" : "file");
    CliWorld w;  // a fresh home, backend and daemon for each store
    if (keyring) w.useKeyring();
    auto& backend = *w.backend;
    // The handler is registered by hand because acceptPassword() would put it on the fixture's own
    // backend, and this loop uses the one inside w.
    backend.on("POST", "/sign-in", [this](const FakeRequest& r) {
      if (r.json().value("password", "") != "s3cret pw")
        return FakeResponse::refusal(401, "Invalid email or password");
      return FakeResponse::success({{"token", token}})
          .setCookie("refresh_token=rt-new; Path=/; HttpOnly");
    });

    // The password's line end (CR LF) is not part of it.
    auto r = w.run({"login", "--email", " me@example.com ", "--password-stdin"}, "s3cret pw\r\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("Signed in as me@example.com. The session is stored in "));
    EXPECT_THAT(r.err, HasSubstr("The daemon has the session and can bring tunnels up."));
    // Stops the test here if nothing was sent, since the next check indexes the first request.
    ASSERT_EQ(backend.requests("/sign-in").size(), 1u);
    // The whole body is compared, so an extra or missing field fails. The spaces around the
    // address are trimmed, while the password loses only its CR LF and keeps the space inside
    // "s3cret pw".
    EXPECT_EQ(backend.requests("/sign-in")[0].json(),
              nlohmann::json({{"email", "me@example.com"}, {"password", "s3cret pw"}}));

    // Both stores hold the same JSON document, so one set of checks serves the two passes of the
    // loop.
    const std::string stored =
        keyring ? w.dir().read("keyring") : w.dir().read("home/.config/quelvovpn/tokens.json");
    const auto session = nlohmann::json::parse(stored);
    EXPECT_EQ(session["access_token"], token);
    EXPECT_EQ(session["refresh_token"], "rt-new");
    EXPECT_EQ(session["login_method"], "password");
    if (keyring) {
      // The session lives in one place: choosing the keyring must not leave a second copy in the
      // file.
      EXPECT_FALSE(std::filesystem::exists(w.tokensFile()));
    } else {
      // Read and write for the owner and nothing for anyone else, as the file holds both tokens.
      EXPECT_EQ(CliWorld::modeOf(w.tokensFile()), 0600u);
    }

    const auto logins = w.daemon->requests("auth.login");
    ASSERT_EQ(logins.size(), 1u);
    // Compared as a whole object, so the daemon must get each of these keys and no others. The
    // values must agree with the session just stored.
    EXPECT_EQ(logins[0].params, nlohmann::json({{"access_token", token},
                                                {"refresh_token", "rt-new"},
                                                {"email", "me@example.com"},
                                                {"client_id", "client-1"},
                                                {"login_method", "password"}}));
  }
}

TEST_F(Login, AReplyWithoutARefreshCookieStoresNothing) {
  world.useKeyring();
  acceptPassword("pw", /*withCookie=*/false);
  auto r = world.run({"login", "--email", "me@example.com", "--password-stdin"}, "pw");
  EXPECT_EQ(r.code, 1);
  // An exact match rather than a substring: the message must be the only thing printed, with no
  // "Signed in" before it.
  EXPECT_EQ(r.err,
            "quelvovpn: the backend returned no refresh token; this session could not be kept\n");
  // Both stores are looked at, so falling back from the keyring to the file would be noticed too.
  EXPECT_FALSE(std::filesystem::exists(world.keyringFile()));
  EXPECT_FALSE(std::filesystem::exists(world.tokensFile()));
  EXPECT_TRUE(world.daemon->requests("auth.login").empty());
}

TEST_F(Login, AWrongPasswordIsTheBackendsRefusal) {
  acceptPassword("pw");
  auto r = world.run({"login", "--email", "me@example.com", "--password-stdin"}, "wrong\n");
  // A refusal by the backend exits with 3, while a session that could not be kept, as in the test
  // above, exits with 1.
  EXPECT_EQ(r.code, 3);
  EXPECT_THAT(r.err, HasSubstr("quelvovpn: Invalid email or password\n"));
  EXPECT_FALSE(std::filesystem::exists(world.tokensFile()));
}

TEST_F(Login, MissingAnswersFailBeforeAnyRequest) {
  // Each row gives the arguments, the whole of standard input and the error expected. In the
  // fourth row the first line answers the email question, and the second, a bare CR LF, is an
  // empty password once its line end is removed.
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string error;
  } cases[] = {
      // Standard input is a pipe, not a terminal.
      {{"login", "--email", "me@example.com"},
       "pw\n",
       "there is no terminal to ask for a password; use --password-stdin"},
      {{"login"}, "", "EOF"},
      {{"login"}, "   \n", "an email address is required"},
      {{"login", "--password-stdin"}, "me@example.com\n\r\n", "a password is required"},
      {{"login", "extra"}, "", "login takes no arguments, got \"extra\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto r = world.run(c.args, c.input);
    EXPECT_NE(r.code, 0);
    // The prefix and the newline pin both ends of the message, so added words on either side fail.
    EXPECT_THAT(r.err, HasSubstr("quelvovpn: " + c.error + "\n"));
  }
  // Checked once after the loop, because the rows share one backend: a request sent by any of them
  // would show in this count.
  EXPECT_EQ(world.backend->requestCount(), 0u);
}

TEST_F(Login, HelpPrintsTheOwnUsageOnceAndNoFlagList) {
  auto r = world.run({"login", "--help"});
  EXPECT_EQ(r.code, 0);
  // The start and the end of the text are both pinned, so a generated flag list printed before or
  // after it fails. The check for "qr-style", a flag that login accepts but this usage leaves out,
  // covers the middle.
  EXPECT_THAT(r.err, ::testing::StartsWith(
                         "Usage: quelvovpn login [--qr] [--email <address>] [--password-stdin]\n"));
  EXPECT_THAT(r.err, ::testing::EndsWith("which is why no flag takes one.\n"));
  EXPECT_THAT(r.err, Not(HasSubstr("qr-style")));
  EXPECT_EQ(r.out, "");
}

TEST_F(Login, OnATerminalThePasswordIsAskedWithoutEcho) {
  acceptPassword("pw on tty");
  const int terminal = world.startOnTerminal({"login", "--email", "me@example.com"});
  // Nothing is typed until the prompt has appeared; input sent earlier could be echoed by the
  // terminal before the program turns echo off.
  ASSERT_TRUE(world.waitForError("Password: "));
  const std::string typed = "pw on tty\n";
  ASSERT_EQ(::write(terminal, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  auto r = world.finish();
  EXPECT_EQ(r.code, 0) << r.err;
  // The line break after the prompt has to come from the program itself, because the Enter the
  // user types is not echoed either.
  EXPECT_THAT(r.err, HasSubstr("Password: \nSigned in as me@example.com."));
  // Whatever the terminal showed, the password was not part of it.
  std::string shown;
  char buf[256];
  // The program has finished, so a timeout of zero is enough: the loop takes what the terminal
  // still holds and stops as soon as nothing is readable, without ever blocking.
  for (pollfd p{terminal, POLLIN, 0}; ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
    const ssize_t n = ::read(terminal, buf, sizeof buf);
    // End of file and a failed read both end the loop; this also keeps a negative count from being
    // cast to a huge size below.
    if (n <= 0) break;
    shown.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_THAT(shown, Not(HasSubstr("pw on tty")));
  ::close(terminal);
}

TEST_F(Login, TheEmailPromptAndThePasswordShareStandardInput) {
  acceptPassword("pw");
  auto r = world.run({"login", "--password-stdin"}, "me@example.com\npw\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Email: "));
  EXPECT_EQ(world.backend->requests("/sign-in")[0].json().value("password", ""), "pw");
}

TEST_F(Login, WithoutADaemonTheSignInStandsWithANotice) {
  acceptPassword("pw");
  auto r = world.run({"login", "--email", "me@example.com", "--password-stdin"}, "pw",
                     /*withoutDaemon=*/true);
  // A missing daemon is a notice, not a failure: the exit code stays 0 and the session is kept on
  // disk.
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(
      r.err,
      HasSubstr(
          "The daemon is not running, so only account commands will work until it is started.\n"));
  EXPECT_TRUE(std::filesystem::exists(world.tokensFile()));
}

TEST_F(Login, ADeviceLinkDrawsTheCodeAndSignsInOnceApproved) {
  const std::string linked = CliWorld::access("phone@example.com");
  world.backend->on(
      "POST", "/device-link/start",
      FakeResponse::success({{"link_id", "L1"},
                             {"user_code", "AB12-CD34"},
                             {"verify_url", "https://quelvovpn.test/link?code=AB12-CD34"},
                             {"expires_in", 120},
                             {"interval", 1}}));
  // The first poll already answers "approved", so the run does not have to sit through the
  // interval in real time.
  world.backend->on(
      "POST", "/device-link/poll",
      FakeResponse::success(
          {{"status", "approved"}, {"access_token", linked}, {"refresh_token", "rt-qr"}}));

  auto r = world.run({"login", "--qr", "--qr-style", "ASCII"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("##"));
  EXPECT_THAT(r.err, HasSubstr("  Scan this with the QuelvoVPN app, or open:\n    "
                               "https://quelvovpn.test/link?code=AB12-CD34\n"));
  EXPECT_THAT(
      r.err,
      HasSubstr("  If the camera cannot read it, enter this code by hand:\n    AB12-CD34\n\n"));
  // The 120 is the expires_in of the start reply above.
  EXPECT_THAT(r.err, HasSubstr("Waiting for approval (the code expires in 120 seconds)...\n"));
  EXPECT_THAT(r.err, HasSubstr("Signed in as phone@example.com."));

  // The secret that proves the poller started the link: 32 random bytes, URL-safe, no padding.
  const auto start = world.backend->requests("/device-link/start")[0].json();
  const std::string secret = start.value("device_secret", "");
  // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters (42 full ones and
  // one for the last 4 bits). Padding would have made it 44.
  EXPECT_EQ(secret.size(), 43u);
  EXPECT_EQ(
      secret.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  const auto poll = world.backend->requests("/device-link/poll")[0].json();
  // The poll must repeat the very secret sent at the start, along with the link's id, and nothing
  // else.
  EXPECT_EQ(poll, nlohmann::json({{"link_id", "L1"}, {"device_secret", secret}}));

  const auto session =
      nlohmann::json::parse(world.dir().read("home/.config/quelvovpn/tokens.json"));
  EXPECT_EQ(session["refresh_token"], "rt-qr");
  EXPECT_EQ(session["login_method"], "qr");
  ASSERT_EQ(world.daemon->requests("auth.login").size(), 1u);
  EXPECT_EQ(world.daemon->requests("auth.login")[0].params.value("login_method", ""), "qr");

  // Quiet and JSON output still show what is needed to approve.
  auto quiet = world.run({"--quiet", "login", "--qr"});
  EXPECT_EQ(quiet.code, 0);
  EXPECT_THAT(quiet.err, HasSubstr("AB12-CD34"));
  // The code is still shown, but the progress line is dropped.
  EXPECT_THAT(quiet.err, ::testing::Not(HasSubstr("Waiting for approval")));
}

TEST_F(Login, ADeclinedOrExpiredLinkFailsWithItsReason) {
  world.backend->on(
      "POST", "/device-link/start",
      FakeResponse::success({{"link_id", "L1"}, {"user_code", "C"}, {"verify_url", "u"}}));
  // The first answer already ends the wait, so no row sleeps, although the start reply gives
  // neither lifetime nor interval. A status the client does not know is an error of its own and
  // not a reason to keep polling.
  const std::pair<std::string, std::string> cases[] = {
      {"denied", "the request was declined on the phone"},
      {"expired", "the code expired before it was approved; run `quelvovpn login --qr` again"},
      {"weird", "unexpected link status \"weird\""},
  };
  for (const auto& [status, error] : cases) {
    // Setting the same route again replaces the earlier reply, which lets one backend serve all
    // rows.
    world.backend->on("POST", "/device-link/poll", FakeResponse::success({{"status", status}}));
    auto r = world.run({"login", "--qr"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("quelvovpn: " + error + "\n"));
  }
  EXPECT_FALSE(std::filesystem::exists(world.tokensFile()));
}

TEST_F(Login, LogoutWhenSignedOutStillTellsTheDaemon) {
  auto r = world.run({"logout"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "Signed out.\n");
  // With no session there is nothing to revoke at the server, yet the daemon is told all the same,
  // as it may hold a session of its own.
  EXPECT_EQ(world.backend->requestCount(), 0u);
  EXPECT_EQ(world.daemon->requests("auth.logout").size(), 1u);
}

TEST_F(Login, ALogoutTheKeyringRefusesStillSignsTheDaemonOutAndSaysWhatStayed) {
  world.useKeyring();
  world.env("FAKE_KEYRING_MODE", "clearfail");
  world.signIn();
  auto r = world.run({"logout", "--local-only"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "quelvovpn: clearing the keyring: clear refused\n");
  // The failure to clear the keyring must not cut the sign-out short: the daemon is told even
  // though the command exits with 1.
  EXPECT_EQ(world.daemon->requests("auth.logout").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(world.tokensFile()));
}

TEST_F(Login, LogoutTellsTheServerUnlessLocalOnly) {
  world.backend->on("POST", "/logout", FakeResponse::success());
  world.signIn();
  auto r = world.run({"logout"});
  EXPECT_EQ(r.code, 0);
  ASSERT_EQ(world.backend->requests("/logout").size(), 1u);
  // The refresh token of the stored session is what tells the server which session to end.
  EXPECT_EQ(world.backend->requests("/logout")[0].cookie("refresh_token"), "rt-1");
  EXPECT_FALSE(std::filesystem::exists(world.tokensFile()));

  world.signIn();
  EXPECT_EQ(world.run({"logout", "--local-only"}).code, 0);
  // Still the one request from the first logout, so --local-only sent nothing.
  EXPECT_EQ(world.backend->requests("/logout").size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(world.tokensFile()));

  // A server that does not confirm does not keep the session here.
  world.backend->on("POST", "/logout", FakeResponse::refusal(500, "boom"));
  // The logout before this removed the session, so a new one is needed for the server to be asked
  // at all.
  world.signIn();
  r = world.run({"logout"});
  EXPECT_EQ(r.code, 0);
  // The server's own message, "boom", is passed on in the brackets, and the exit code stays 0.
  EXPECT_THAT(r.err, HasSubstr("The server did not confirm the sign-out (boom); the local session "
                               "is removed anyway.\n"));
  EXPECT_FALSE(std::filesystem::exists(world.tokensFile()));
}

}  // namespace
}  // namespace quelvovpn::test
