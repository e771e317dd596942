/*
 * Follows saved accounts through restoring at start, listing, switching, forgetting, adding
 * another account and stopping the tunnel before a switch. Entries are mostly created by real
 * adoptions, and the list in the keyring is then edited or damaged to reach the odd cases.
 * Switches report their progress through a step callback, so the tests can tell how far one got
 * before it ended. Since restores and switches wait on storage, hooks or the daemon, several tests
 * let a newer sign-in or a timeout step into that gap by driving the fixture's clock.
 */
#include <nlohmann/json.hpp>

#include "channels/method_result.h"
#include "services/my_api/account_switch.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::DaemonAnswer;

// A keyring whose read of one key waits until the test lets it answer.
class PausingKeyring : public FakeKeyring {
 public:
  std::string pausedKey;
  // Once set it stays set, even after the answer, which marks that the one pausing read has been
  // used.
  std::optional<Completer<std::optional<std::string>>> pending;
  Task<std::optional<std::string>> read(std::string key) override {
    // Only the first read of the key waits. Later reads pass through, so a sign-in that reads the
    // same key during the pause is not held up.
    if (key != pausedKey || pending) return FakeKeyring::read(key);
    pending.emplace();
    return pending->future();
  }
  // Needs a read that is already waiting. The value is looked up now and not when the read began,
  // so writes made in between are what the reader gets.
  void answer() {
    auto it = values.find(pausedKey);
    pending->complete(it == values.end() ? std::nullopt : std::optional<std::string>(it->second));
  }
};

class SavedAccountsTest : public SessionTest {
 protected:
  SavedAccountsTest() {
    // The protocol keeps state for the whole process, so it is reset both before and after each
    // test to keep one from affecting the next.
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    accessA = token("acc-a", "a", 3600, "a@quelvovpn.test");
    accessB = token("acc-b", "b", 3600, "b@quelvovpn.test");
  }
  ~SavedAccountsTest() override { LinuxDaemonVPNProtocol::resetProcessStateForTesting(); }

  // Signed in through a real adoption, so the saved entry is written as a sign-in writes it.
  void adopt(const std::string& access, std::optional<std::string> refresh) {
    // Each call begins its own attempt, which supersedes an earlier one that is still open.
    auto attempt = MyAPI::beginAuthenticationAttempt();
    Task<bool> adopting = MyAPI::_adoptTokens(access, std::move(refresh), attempt);
    ASSERT_TRUE(await(adopting));
  }
  // Parsed as ordered_json so that the order of the entries survives.
  nlohmann::ordered_json saved() {
    return nlohmann::ordered_json::parse(keyring->values["saved_account_sessions"]);
  }
  std::vector<std::map<std::string, std::string>> list() {
    Task<std::vector<std::map<std::string, std::string>>> listing = MyAPI::savedAccounts();
    return await(listing);
  }
  std::string accessA, accessB;
};

// ---- restore ----

TEST_F(SavedAccountsTest, RestoreTakesTheStoredPairWithoutAskingBackendOrDaemon) {
  keyring->values["access_token"] = accessA;
  keyring->values["refresh_token"] = "RA";
  const int64_t revision = MyAPI::accountRevision().value();
  Task<void> restoring = MyAPI::restoreSession();
  await(restoring);
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "RA");
  EXPECT_EQ(MyAPI::accountRevision().value(), revision + 1);
  // The revision is remembered as the one a restore produced, so it can be told from one raised by
  // a sign-in.
  EXPECT_EQ(MyAPI::restoredSessionRevision(), revision + 1);
  EXPECT_EQ(MyAPI::accountKey(), "acc-a");
  // Restoring relies on the stored pair alone, so it also works with neither backend nor daemon
  // reachable.
  EXPECT_TRUE(backend->requests().empty());
  EXPECT_TRUE(daemon->methods().empty());
}

TEST_F(SavedAccountsTest, RestoreOutcomes) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::optional<std::string> access;  // in memory afterwards
    std::optional<std::string> refresh;
    // 1 when the restore puts a token into memory, 0 when it leaves the session as it was.
    int revisionStep;
  };
  const std::string a = accessA;
  const std::vector<Case> cases = {
      {"nothing stored", [] {}, std::nullopt, std::nullopt, 0},
      {"empty token stored", [this] { keyring->values["access_token"] = ""; }, std::nullopt,
       std::nullopt, 0},
      {"access without refresh", [this, a] { keyring->values["access_token"] = a; }, a,
       std::nullopt, 1},
      {"refresh in memory kept",
       [this, a] {
         keyring->values["access_token"] = a;
         keyring->values["refresh_token"] = "stored";
         // A refresh token already in memory wins over the stored one, while the access token is
         // still taken from storage.
         MyAPI::_setHeldRefreshToken("held");
       },
       a, "held", 1},
      {"already signed in",
       [this, a] {
         keyring->values["access_token"] = a;
         // With an access token in memory the restore takes nothing, so the stored one must not
         // replace "memory".
         MyAPI::_setAccessToken("memory");
       },
       "memory", std::nullopt, 0},
      {"keyring fails", [this] { keyring->mode = FakeKeyring::Mode::throws; }, std::nullopt,
       std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so memory, stored values and keyring mode are put back before
    // each setUp.
    MyAPI::_setAccessToken(std::nullopt);
    MyAPI::_setHeldRefreshToken(std::nullopt);
    keyring->values.clear();
    keyring->mode = FakeKeyring::Mode::keeps;
    c.setUp();
    // Read after setUp, so that only the restore's own step is counted.
    const int64_t revision = MyAPI::accountRevision().value();
    Task<void> restoring = MyAPI::restoreSession();
    await(restoring);
    EXPECT_EQ(MyAPI::_accessToken(), c.access);
    EXPECT_EQ(MyAPI::_heldRefreshToken(), c.refresh);
    EXPECT_EQ(MyAPI::accountRevision().value(), revision + c.revisionStep);
  }
  EXPECT_TRUE(backend->requests().empty());
}

TEST_F(SavedAccountsTest, ASignInDuringTheStorageReadKeepsItsOwnToken) {
  auto pausing = std::make_shared<PausingKeyring>();
  pausing->pausedKey = "access_token";
  pausing->values["access_token"] = accessA;
  pausing->values["refresh_token"] = "RA";
  keyring = pausing;
  // The fixture's store was built before the keyring was replaced, so a new one is needed for the
  // pausing read to take effect.
  MyAPI::_setSession(makeStore());
  Task<void> restoring = MyAPI::restoreSession();
  // Drives the restore as far as the paused read; the sign-in below then falls between that read
  // and its answer.
  clock.runUntilIdle();
  ASSERT_TRUE(pausing->pending);
  adopt(accessB, "RB");
  pausing->answer();
  await(restoring);
  EXPECT_EQ(MyAPI::_accessToken(), accessB);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "RB");
  // By the time of the answer the keyring holds B's token too, so this empty revision is what
  // shows that the restore stood back.
  EXPECT_FALSE(MyAPI::restoredSessionRevision());
}

// ---- saved accounts and switching ----

TEST_F(SavedAccountsTest, SwitchingRemembersTheCurrentAccountFirstAndKeepsFirstSavedOrder) {
  // The order of these two adoptions fixes the order of the list: A stays first whichever account
  // is current.
  adopt(accessA, "RA");
  adopt(accessB, "RB");
  const std::vector<std::map<std::string, std::string>> before = {
      {{"id", "acc-a"}, {"email", "a@quelvovpn.test"}, {"current", "false"}},
      {{"id", "acc-b"}, {"email", "b@quelvovpn.test"}, {"current", "true"}}};
  EXPECT_EQ(list(), before);

  MyAPI::_setHeldRefreshToken("RB2");  // rotated since B signed in
  int registrations = 0;
  MyAPI::pushHooks().registerIfSignedIn = [&] {
    ++registrations;
    return readyTask();
  };
  std::vector<std::string> steps;
  Task<void> switching =
      MyAPI::selectSavedAccount("acc-a", [&](const std::string& s) { steps.push_back(s); });
  await(switching);
  // "remember" has to come before "read_sessions": the account being left is saved first, so the
  // list read next already includes it.
  EXPECT_EQ(steps, (std::vector<std::string>{"telemetry", "remember", "read_sessions",
                                             "kestrix_identity", "tokens"}));
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "RA");
  EXPECT_EQ(registrations, 1);
  // The saved entry still held "RB" from the sign-in. Without this update, coming back to B would
  // use a refresh token that has since been replaced.
  EXPECT_EQ(saved()["acc-b"]["refresh"], "RB2");
  EXPECT_EQ(keyring->values["access_token"], accessA);
  // Rewriting B's entry during the switch must not move it; only the current flags change places.
  const auto after = list();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].at("id"), "acc-a");
  EXPECT_EQ(after[0].at("current"), "true");
  EXPECT_EQ(after[1].at("current"), "false");
  const auto logins = daemon->requests("auth.login");
  ASSERT_FALSE(logins.empty());
  // The adoptions above logged in as well, so the last login is the one made by the switch.
  EXPECT_EQ(logins.back().params["access_token"], accessA);
}

TEST_F(SavedAccountsTest, AnEntryWithoutRefreshAdoptsTheAccessAloneAndSignsTheDaemonOut) {
  adopt(accessA, "RA");
  nlohmann::ordered_json sessions = saved();
  // The refresh token is present but null, the form in which an adoption without one saves it.
  sessions["acc-b"] = {{"email", "b@quelvovpn.test"}, {"access", accessB}, {"refresh", nullptr}};
  keyring->values["saved_account_sessions"] = sessions.dump();
  Task<void> switching = MyAPI::selectSavedAccount("acc-b");
  await(switching);
  EXPECT_EQ(MyAPI::_accessToken(), accessB);
  EXPECT_FALSE(MyAPI::_heldRefreshToken());
  // "RA" has to leave the keyring, or the next restore would pair B's access token with A's
  // refresh token.
  EXPECT_EQ(keyring->values.count("refresh_token"), 0u);
  // The login comes from A's adoption. B has no pair to hand over, so the daemon is logged out
  // instead of staying on A.
  EXPECT_EQ(daemonMethods(), (std::vector<std::string>{"auth.login", "auth.logout"}));
}

TEST_F(SavedAccountsTest, UnusableEntriesFailSignInAgainAndLeaveTheSession) {
  adopt(accessA, "RA");
  nlohmann::ordered_json sessions = saved();
  sessions["no-access"] = {{"email", "x@quelvovpn.test"}, {"refresh", "R"}};
  sessions["not-object"] = "text";
  keyring->values["saved_account_sessions"] = sessions.dump();
  // Three ways to be unusable: an object without an access token, a value that is no object, and a
  // key absent from the list.
  for (const char* key : {"no-access", "not-object", "unknown"}) {
    SCOPED_TRACE(key);
    Task<void> switching = MyAPI::selectSavedAccount(key);
    try {
      await(switching);
      // Reached only if the switch returned normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "switched";
    } catch (const SavedAccountFormatError& e) {
      EXPECT_STREQ(e.what(), "Sign in again");
    }
    EXPECT_EQ(MyAPI::_accessToken(), accessA);
  }
}

TEST_F(SavedAccountsTest, ADamagedListGivesTheCurrentAccountAndForgetLeavesItAlone) {
  signIn(accessA, "RA");
  // Cut-off JSON. The list then consists of one row built from the current session, with no error
  // for the caller.
  keyring->values["saved_account_sessions"] = "{\"acc-z\": {";
  const auto accounts = list();
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].at("id"), "acc-a");
  EXPECT_EQ(accounts[0].at("current"), "true");

  // The text names acc-a but cannot be parsed. Forgetting must not write a new list over it, so it
  // stays exactly as it was.
  keyring->values["saved_account_sessions"] = "{\"acc-a\": {";
  Task<void> forgetting = store->forgetSession("acc-a", accessA, {});
  await(forgetting);
  EXPECT_EQ(keyring->values["saved_account_sessions"], "{\"acc-a\": {");
}

TEST_F(SavedAccountsTest, ForgetRemovesOnlyTheEntryHoldingTheToken) {
  adopt(accessA, "RA");
  adopt(accessB, "RB");
  const std::string otherA = token("acc-a", "a2");
  // Right account, other token: the entry stays. The next call passes the token the entry really
  // holds and removes it.
  Task<void> keeping = store->forgetSession("acc-a", otherA, {});
  await(keeping);
  EXPECT_TRUE(saved().contains("acc-a"));
  Task<void> forgetting = store->forgetSession("acc-a", accessA, {});
  await(forgetting);
  EXPECT_FALSE(saved().contains("acc-a"));
  EXPECT_TRUE(saved().contains("acc-b"));
}

TEST_F(SavedAccountsTest, AddingAnAccountSignsOutHereKeepsTheEntryAndCanComeBack) {
  adopt(accessA, "RA");
  std::vector<std::string> forgotten;
  int cacheClears = 0;
  MyAPI::sessionSeams().forgetDesiredState = [&](const std::string& reason) {
    forgotten.push_back(reason);
    return readyTask();
  };
  MyAPI::sessionSeams().clearServiceConfigurationCache = [&] {
    ++cacheClears;
    return readyTask();
  };
  const int64_t revision = MyAPI::accountRevision().value();
  // Drops the login made by A's adoption, so the daemon calls checked below begin with the
  // preparation.
  daemon->clearRequests();
  Task<void> preparing = MyAPI::prepareAdditionalAccount();
  await(preparing);
  EXPECT_FALSE(MyAPI::auth());
  EXPECT_FALSE(MyAPI::_heldRefreshToken());
  EXPECT_EQ(MyAPI::accountRevision().value(), revision + 1);
  EXPECT_EQ(keyring->values.count("access_token"), 0u);
  EXPECT_EQ(keyring->values.count("refresh_token"), 0u);
  // The session ends here but its saved entry stays, unlike after a logout, and this is what makes
  // the way back possible.
  EXPECT_EQ(saved()["acc-a"]["access"], accessA);
  EXPECT_EQ(daemonMethods(), (std::vector<std::string>{"auth.logout"}));
  EXPECT_EQ(forgotten, (std::vector<std::string>{"add_account"}));
  EXPECT_EQ(cacheClears, 1);
  int registrations = 0;
  MyAPI::pushHooks().registerIfSignedIn = [&] {
    ++registrations;
    return readyTask();
  };
  MyAPI::afterAdditionalAccount();  // nobody signed in meanwhile
  EXPECT_EQ(registrations, 0);

  Task<void> back = MyAPI::selectSavedAccount("acc-a");
  await(back);
  EXPECT_EQ(MyAPI::_accessToken(), accessA);
  EXPECT_EQ(MyAPI::_heldRefreshToken(), "RA");
  // Both calls since the clearing above: the logout of the preparation, then the login of the
  // return.
  EXPECT_EQ(daemonMethods(), (std::vector<std::string>{"auth.logout", "auth.login"}));
}

TEST_F(SavedAccountsTest, ASupersededSwitchEndsSilentlyAfterItsLastStep) {
  adopt(accessA, "RA");
  adopt(accessB, "RB");
  std::vector<std::string> steps;
  // One second is below the 2 s limit on a hand-over, so the switch waits for its end and is not
  // cut short.
  MyAPI::sessionSeams().handOverBeforeAccountChange = [](Duration) {
    return sleep(std::chrono::seconds(1));
  };
  Task<void> switching =
      MyAPI::selectSavedAccount("acc-a", [&](const std::string& s) { steps.push_back(s); });
  // Brings the switch into the hand-over before the newer attempt begins, so it is overtaken
  // midway and not before it starts.
  clock.runUntilIdle();
  auto newer = MyAPI::beginAuthenticationAttempt();
  clock.advance(std::chrono::seconds(1));
  // Must return normally: being overtaken is not an error for the caller of a switch.
  await(switching);
  // The finished hand-over is still reported, but "remember" is not, so the switch stopped before
  // saving or reading anything.
  EXPECT_EQ(steps, (std::vector<std::string>{"telemetry"}));
  EXPECT_EQ(MyAPI::_accessToken(), accessB);
}

// ---- stopping the tunnel before a switch ----

struct StopCase {
  const char* name;
  const char* tunnel;
  // Empty leaves the daemon's default answer in place; the same holds for disconnect.
  std::optional<DaemonAnswer> status;
  std::optional<DaemonAnswer> disconnect;
  // How far the clock moves once the daemon has the request that is being waited on; zero for
  // cases that need no timeout.
  Duration advance;
  std::vector<std::string> steps;
  // The reason carried by the exception, or empty when the stop should end normally.
  std::optional<std::string> reason;
  size_t disconnects;
};

TEST_F(SavedAccountsTest, StoppingTheTunnelBeforeASwitch) {
  // A step is listed only once it is over. A status that hangs for 3 s is given up and the stop
  // still goes out, so both steps appear. A refused stop, or one unanswered for 20 s, ends in an
  // exception and leaves "vpn_status" alone.
  const std::vector<StopCase> cases = {
      {"hanging status is abandoned",
       "connected",
       DaemonAnswer::silence(),
       std::nullopt,
       std::chrono::seconds(3),
       {"vpn_status", "vpn_stop"},
       std::nullopt,
       1},
      {"tunnel already down",
       "disconnected",
       std::nullopt,
       std::nullopt,
       Duration(0),
       {"vpn_status", "vpn_auto_restore_drop"},
       std::nullopt,
       0},
      {"refused stop",
       "connected",
       std::nullopt,
       DaemonAnswer::error("busy", "not now"),
       Duration(0),
       {"vpn_status"},
       "not_stopped",
       1},
      {"stop never answers",
       "connected",
       std::nullopt,
       DaemonAnswer::silence(),
       std::chrono::seconds(20),
       {"vpn_status"},
       "timeout",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted answers and protocol state would otherwise carry over, and the silent status of the
    // first case would hang the next one.
    LinuxDaemonVPNProtocol::resetProcessStateForTesting();
    daemon->restoreDefault("status");
    daemon->restoreDefault("disconnect");
    daemon->setTunnel(c.tunnel, "quelvo", "svc-1");
    if (c.status) daemon->on("status", *c.status);
    if (c.disconnect) daemon->on("disconnect", *c.disconnect);
    daemon->clearRequests();
    std::vector<std::string> forgotten, dropped, steps;
    // Set anew in every round, because the lambdas refer to vectors that live only for that round.
    MyAPI::sessionSeams().forgetDesiredState = [&](const std::string& r) {
      forgotten.push_back(r);
      return readyTask();
    };
    MyAPI::sessionSeams().dropAutoRestoreBounded = [&](std::string r) {
      dropped.push_back(r);
      return readyTask();
    };

    Task<void> stopping =
        MyAPI::disconnectForAccountSwitch([&](const std::string& s) { steps.push_back(s); });
    if (c.advance.count() > 0) {
      // A case that scripts the status waits there; the other timed case gets its status at once
      // and waits on the disconnect.
      const char* waitedOn = c.status ? "status" : "disconnect";
      // The clock may move only after the request has arrived, or the time could pass before the
      // timeout has started to run.
      ASSERT_TRUE(waitFor([&] { return !daemon->requests(waitedOn).empty(); }));
      clock.advance(c.advance);
    }
    std::optional<std::string> reason;
    try {
      await(stopping);
    } catch (const AccountSwitchVpnStopException& e) {
      reason = e.reason;
      EXPECT_EQ(std::string(e.what()), "AccountSwitchVpnStopException(" + e.reason + ")");
    }
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(daemon->requests("disconnect").size(), c.disconnects);
    // The desired state is forgotten in every case, including those where the stop then fails.
    EXPECT_EQ(forgotten, (std::vector<std::string>{"account_switch"}));
    // Auto-restore is dropped separately only when no disconnect was sent, which here is the
    // tunnel that was already down.
    EXPECT_EQ(dropped, c.disconnects == 0 ? std::vector<std::string>{"account_switch"}
                                          : std::vector<std::string>{});
  }
}

TEST_F(SavedAccountsTest, EngineErrorsBecomeStableStopReasons) {
  // Reports a connected tunnel without asking the daemon, so each round goes on to
  // engineDisconnect, the call that throws.
  MyAPI::sessionSeams().engineStatus = [] { return readyTask(TunnelStatus::connected); };
  // A PlatformException passes its own code on as the reason, "daemon_gone"; a StateError gives
  // its type name and not its text "odd".
  const std::vector<std::pair<std::function<Task<bool>(std::string)>, std::string>> cases = {
      {[](std::string) -> Task<bool> { throw PlatformException("daemon_gone", "no socket"); },
       "daemon_gone"},
      {[](std::string) -> Task<bool> { throw StateError("odd"); }, "StateError"},
  };
  for (const auto& [disconnect, reason] : cases) {
    SCOPED_TRACE(reason);
    MyAPI::sessionSeams().engineDisconnect = disconnect;
    Task<void> stopping = MyAPI::disconnectForAccountSwitch();
    try {
      await(stopping);
      // Reached only if the engine's error was swallowed and the stop counted as done.
      ADD_FAILURE() << "stopped";
    } catch (const AccountSwitchVpnStopException& e) {
      EXPECT_EQ(e.reason, reason);
    }
  }
}

}  // namespace
}  // namespace quelvo::testing
