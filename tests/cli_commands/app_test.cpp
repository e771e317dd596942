// The command context: texts of times and sizes, printing, the session's backend client and the
// daemon probes.
#include <gtest/gtest.h>

#include <future>

#include "app_fixture.h"
#include "fakes/fake_daemon.h"
#include "fakes/unsigned_jwt.h"
#include "internal/api/claims.h"
#include "internal/base/times.h"

namespace quelvovpn::test {
namespace {

using cliapp::Ago;
using cliapp::Bytes;
using cliapp::Elapsed;
using quelvo::fakes::DaemonAnswer;
using quelvo::fakes::FakeDaemon;

// Checks how commands word times and sizes, print results, keep a session's tokens stored and
// question the daemon. The text helpers are called directly; the other tests use a TestApp, whose
// output goes to string buffers and whose clock moves only when told to. Session tests put a
// MemoryStore into the app to see what is written back. Daemon tests point SocketPath at a fake
// daemon before probing it.
TEST(ShortTexts, PastTimesSizesAndSpans) {
  // A fixed present makes the ages below exact.
  const auto now = base::parseRFC3339("2026-03-01T12:00:00Z")->toWall();
  // Ages round down: 11:59:01 is 59 seconds old and still "just now", and 11:00:01 is 59 minutes
  // 59 seconds old and gives "59 min ago". Days are counted up to 29; at 30, as for 30 January,
  // the date is shown instead. Text that is not a time comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> ago = {
      {"2026-03-01T11:59:01Z", "just now"},
      {"2026-03-01T13:00:00Z", "just now"},  // in the future
      {"2026-03-01T11:00:01Z", "59 min ago"},
      {"2026-03-01T10:59:00Z", "1 h ago"},
      {"2026-01-31T12:00:00Z", "29 d ago"},
      {"2026-01-30T12:00:00Z", "2026-01-30"},
      {"2026-01-29T23:30:00-05:00", "2026-01-29"},  // the stamp's own zone, not UTC's 30th
      {"yesterday", "yesterday"},
      // beyond the clock's nanoseconds (1677-2262): never an overflow
      {"2026-04-15T12:00:00Z", "just now"},  // 45 days ahead is still the future
      {"2300-01-01T00:00:00Z", "just now"},
      {"9999-12-31T23:59:59Z", "just now"},
      {"0001-01-01T00:00:00Z", "0001-01-01"},
  };
  for (const auto& [stamp, want] : ago) EXPECT_EQ(Ago(stamp, now), want) << stamp;

  // Units step by 1024, and the unit is chosen before rounding. 1048575 is one byte short of a
  // MiB, so it stays in KiB, where 1023.999 rounds to "1024.0 KiB".
  const std::vector<std::pair<std::int64_t, std::string>> bytes = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1024.0 KiB"},
      {1048576, "1.0 MiB"},
      {INT64_MAX, "8.0 EiB"},
  };
  for (const auto& [n, want] : bytes) EXPECT_EQ(Bytes(n), want) << n;

  // Once a larger unit appears, the smaller ones stay even when zero: 3605 seconds give "1h0m5s".
  // Hours do not roll over into days, and a negative span reads as zero.
  const std::vector<std::pair<std::int64_t, std::string>> spans = {
      {3723, "1h2m3s"}, {3605, "1h0m5s"}, {300, "5m0s"},        {45, "45s"},
      {0, "0s"},        {-5, "0s"},       {360000, "100h0m0s"},
  };
  for (const auto& [s, want] : spans) EXPECT_EQ(Elapsed(std::chrono::seconds(s)), want) << s;
}

TEST(Printing, JsonOutputIsOneIndentedDocumentAndNeverRendersText) {
  TestApp t;
  bool rendered = false;
  // Sets a flag as well as writing, so the test can tell that it was not called rather than that
  // its text was lost.
  auto render = [&](std::ostream& out) {
    rendered = true;
    out << "text\n";
    return base::Error();
  };
  t.app.JSON = true;
  ASSERT_FALSE(t.app.Print(base::Json{{"name", "<b> & c"}, {"n", 1}}, render));
  EXPECT_FALSE(rendered);
  EXPECT_EQ(t.out.str(), "{\n  \"name\": \"\\u003cb\\u003e \\u0026 c\",\n  \"n\": 1\n}\n");

  // Empties the buffer, so the next checks see only new output.
  t.out.str("");
  t.app.JSON = false;
  // Without a renderer, text mode has nothing to print and still succeeds.
  ASSERT_FALSE(t.app.Print(base::Json::object()));
  EXPECT_EQ(t.out.str(), "");
  ASSERT_FALSE(t.app.Print(base::Json::object(), render));
  EXPECT_EQ(t.out.str(), "text\n");

  // Informational lines stay off in JSON and quiet modes.
  t.app.Info("Disconnected.");
  t.app.Quiet = true;
  t.app.Info("hidden");
  // Informational lines go to the error stream, so they do not mix with a command's output. Only
  // the first was sent before Quiet was set.
  EXPECT_EQ(t.err.str(), "Disconnected.\n");
}

TEST(SessionClient, OnlyTheBuiltInBasesTakePartInTheChoice) {
  const auto builtins = api::builtinBases();
  // builtins[1] is read below, so the test must stop here if there are fewer than two.
  ASSERT_GE(builtins.size(), 2u);
  TestApp t;
  EXPECT_EQ(t.app.AnonymousClient()->Endpoints(), builtins);
  // A base from the settings stands alone, also when it is one of the built-in ones.
  for (const std::string& named : {builtins[1], std::string("https://api.example.test")}) {
    // Naming a built-in base gives a list of just that one, with no falling back to the others.
    t.app.Config.APIBase = named;
    const auto client = t.app.AnonymousClient();
    EXPECT_EQ(client->Endpoints(), std::vector<std::string>{named});
    EXPECT_EQ(client->Base(), named);
  }
}

TEST(SessionClient, RefreshedTokensAreSavedWithTheStoredLabelsWhenTheTokenHasNone) {
  TestApp t;
  auto store = std::make_unique<MemoryStore>();
  // Taken before the move, which hands over ownership but leaves the object where it is, so the
  // pointer stays valid while the app keeps this store.
  auto* mem = store.get();
  t.app.Store = std::move(store);
  // Both trailing slashes must be gone from the base the client uses.
  t.app.Config.APIBase = "https://api.example.test//";

  auto none = t.app.Client();
  // The store is still empty at this point, so there is no session to build a client from.
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), cliapp::ErrNotSignedIn);
  EXPECT_EQ(none.error().text(), "not signed in: run `quelvovpn login`");

  mem->saved = tokens::Tokens{
      .Access = "old", .Refresh = "r1", .Email = "a@b.cd", .ClientID = "c1", .LoginMethod = "qr"};
  auto client = t.app.Client();
  ASSERT_TRUE(client.ok()) << client.error().text();
  EXPECT_EQ((*client)->Tokens(), std::make_pair(std::string("old"), std::string("r1")));
  EXPECT_EQ(t.app.apiBase(), "https://api.example.test");
  EXPECT_EQ(t.app.AnonymousClient()->Base(), "https://api.example.test");

  // A token without e-mail and client id keeps the stored ones.
  const std::string bare = quelvo::fakes::makeUnsignedJwt({.exp = 1900000000});
  (*client)->SetTokens(bare, "r2");
  (*client)->notifyTokens();
  // The new pair reaches the store through notifyTokens. This token carries only an expiry, so the
  // expiry is taken from it, while e-mail, client id and login method come from the session stored
  // before.
  EXPECT_EQ(mem->saved->Access, bare);
  EXPECT_EQ(mem->saved->Refresh, "r2");
  EXPECT_EQ(mem->saved->Email, "a@b.cd");
  EXPECT_EQ(mem->saved->ClientID, "c1");
  EXPECT_EQ(mem->saved->LoginMethod, "qr");
  EXPECT_EQ(mem->saved->AccessExpiry.unix, 1900000000);

  // One with claims relabels the session.
  const std::string labelled =
      quelvo::fakes::makeUnsignedJwt({.exp = 1900000000, .clientId = "c2", .email = "new@b.cd"});
  (*client)->SetTokens(labelled, "r3");
  (*client)->notifyTokens();
  // Claims in the token win over the stored labels.
  EXPECT_EQ(mem->saved->Email, "new@b.cd");
  EXPECT_EQ(mem->saved->ClientID, "c2");

  // A failed save only warns, whatever the output mode.
  t.app.Quiet = true;
  mem->saveError = base::newError("disk full");
  (*client)->notifyTokens();
  // The warning appears although Quiet is on, since an unsaved refresh would otherwise go
  // unnoticed.
  EXPECT_EQ(t.err.str(), "warning: could not save the refreshed session: disk full\n");
}

TEST(SessionClient, SavingASignInLabelsTheSessionFromTheAccessToken) {
  TestApp t;
  auto store = std::make_unique<MemoryStore>();
  auto* mem = store.get();
  t.app.Store = std::move(store);
  auto client = t.app.AnonymousClient();
  // Nothing was stored before, so e-mail and client id can only come from the token's claims,
  // while the login method is passed to SaveSession.
  client->SetTokens(
      quelvo::fakes::makeUnsignedJwt({.exp = 1900000000, .clientId = "c9", .email = "x@y.z"}), "r");
  ASSERT_FALSE(t.app.SaveSession(*client, "password"));
  EXPECT_EQ(mem->saved->Email, "x@y.z");
  EXPECT_EQ(mem->saved->ClientID, "c9");
  EXPECT_EQ(mem->saved->LoginMethod, "password");
  EXPECT_EQ(mem->saved->Refresh, "r");
  // The path lies directly in the user directory, which TestApp sets through QUELVOVPN_HOME.
  EXPECT_EQ(t.app.endpointMemoryPath(), t.home.file("api-endpoint.json"));
}

TEST(DaemonProbes, AnswerWhatTheDaemonSaysOrNothing) {
  TestApp t;
  auto daemon = FakeDaemon::started();
  // "wireguard" is listed twice with different answers, so three entries make a map of two.
  daemon->setProtocols({{"wireguard", "WireGuard", true, ""},
                        {"openvpn", "OpenVPN", false, "missing"},
                        {"wireguard", "WireGuard", false, "kernel module not loaded"}});
  t.app.SocketPath = daemon->socketPath();
  auto ctx = t.context();

  auto status = t.app.CurrentStatus(ctx);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->State, "disconnected");

  auto protocols = t.app.ProtocolAvailability(ctx);
  ASSERT_TRUE(protocols);
  EXPECT_EQ(protocols->size(), 2u);
  EXPECT_FALSE(protocols->at("wireguard").available);  // the later entry wins
  EXPECT_EQ(protocols->at("wireguard").reason, "kernel module not loaded");
  EXPECT_EQ(protocols->at("openvpn").reason, "missing");

  // The snapshot shows the daemon's account, else the stored one.
  auto store = std::make_unique<MemoryStore>();
  // Only the e-mail is filled in, as the snapshot needs no usable tokens to name the account.
  store->saved = tokens::Tokens{.Email = "stored@b.cd"};
  t.app.Store = std::move(store);
  t.app.Config.DNS = {"9.9.9.9"};
  t.app.Config.KillSwitch = true;
  auto snap = t.app.SettingsSnapshot(ctx, status);
  EXPECT_TRUE(snap.DaemonRunning);
  // The daemon's status has no e-mail yet, so the stored one is shown.
  EXPECT_EQ(snap.SignedInAs, "stored@b.cd");
  EXPECT_EQ(snap.Socket, daemon->socketPath());
  EXPECT_EQ(snap.TokenStore, "memory");
  EXPECT_EQ(snap.DNS, std::vector<std::string>{"9.9.9.9"});
  EXPECT_TRUE(snap.KillSwitch);
  // IPv6 was never set in the configuration; the snapshot shows that as a plain false.
  EXPECT_FALSE(snap.IPv6);
  // Edits the local copy only, to stand for a daemon that names an account.
  status->Email = "daemon@b.cd";
  EXPECT_EQ(t.app.SettingsSnapshot(ctx, status).SignedInAs, "daemon@b.cd");
  // The fake daemon is still listening, so the snapshot goes by the status it is handed.
  EXPECT_FALSE(t.app.SettingsSnapshot(ctx, std::nullopt).DaemonRunning);

  // No daemon at all: nothing, at once.
  t.app.SocketPath = t.home.file("none.sock");
  // The manual clock is not moved here, so a probe that waited for its timeout would never return.
  EXPECT_FALSE(t.app.CurrentStatus(ctx));
  EXPECT_FALSE(t.app.ProtocolAvailability(ctx));
}

TEST(DaemonProbes, ADaemonThatNeverAnswersIsGivenUpAfterThreeSeconds) {
  TestApp t;
  auto daemon = FakeDaemon::started();
  daemon->on("status", DaemonAnswer::silence());
  daemon->on("protocols.list", DaemonAnswer::silence());
  t.app.SocketPath = daemon->socketPath();
  auto ctx = t.context();

  // The probe blocks until the clock moves, so it runs on its own thread while the test holds the
  // clock.
  auto status = std::async(std::launch::async, [&] { return t.app.CurrentStatus(ctx); });
  // The clock may move only once the request has arrived. Moved earlier, it could pass before the
  // probe set its deadline, which would then never be reached.
  ASSERT_TRUE(daemon->waitForRequests("status", 1));
  t.clock.advance(cliapp::kProbeTimeout);
  EXPECT_FALSE(status.get());

  auto protocols = std::async(std::launch::async, [&] { return t.app.ProtocolAvailability(ctx); });
  ASSERT_TRUE(daemon->waitForRequests("protocols.list", 1));
  // The second probe starts at the already advanced time, so it needs a full timeout of its own.
  t.clock.advance(cliapp::kProbeTimeout);
  EXPECT_FALSE(protocols.get());
}

}  // namespace
}  // namespace quelvovpn::test
