// Free services, the last-attempt memory and the configuration apply attempt.
#include "connect_fixture.h"
#include "foundation/base64.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"

namespace quelvo::testing_support {
namespace {

using fakes::DaemonAnswer;
using fakes::DaemonRequest;
using fakes::FakeDaemon;
using namespace std::chrono_literals;
using T = VPNProtocolType;
using R = ConnectResultReason;

// A free service with its leased premium profile text (as stored: base64 unless told).
ActiveService freeService(const std::string& id, std::optional<std::string> configJson,
                          bool encode = true) {
  ActiveServiceFields f;
  f.id = id;
  f.location = "Amsterdam";
  f.vpnTier = "free";
  f.serviceTier = ConsumerVpnTier::free;
  // Without a text the protocol is still listed but has no config_json, which is the "no artifact"
  // case of the lease test.
  if (configJson) {
    f.protocols.push_back(testing::record(
        "quelvo-kestrix", {{"config_json", encode ? testing::b64(*configJson) : *configJson}}));
  } else {
    f.protocols.push_back(testing::record("quelvo-kestrix", {}));
  }
  return ActiveService(std::move(f));
}

// URL-safe and unpadded, the form in which an envelope carries its payload.
std::string b64url(const std::string& text) {
  return base64Encode(text, Base64Alphabet::urlSafe, false);
}

// A signed envelope (shape only) whose payload runs until June.
const std::string kLeasedProfile = R"({"schema_version":1,"key_id":"k1","payload":")" +
                                   b64url(R"({"expires_at":"2026-06-01T00:00:00Z"})") +
                                   R"(","signature":")" + base64Encode(std::string(64, 's')) +
                                   R"("})";

// The default service holds a lease that runs until June while the clock starts on 1 January 2026,
// so a new allocation is not caused by expiry.
class FreeConnectTest : public ConnectFixture {
 protected:
  FreeConnectTest() {
    hooks->syncDaemonSession = []() -> Task<bool> { co_return true; };
    offerPremium();
  }
  // The flag decides when a session is allocated: a user's connect asks for a new one first, any
  // other starts with the lease it has.
  ConnectArgs premium(bool userInitiated = false) {
    ConnectArgs args;
    args.protocol = T::quelvoKestrix;
    args.userInitiated = userInitiated;
    return args;
  }
  const ActiveService leased = freeService("free:1", kLeasedProfile);
};

TEST_F(FreeConnectTest, AUserConnectAllocatesAFreshSessionFirst) {
  // The new session has another id, so the daemon's request shows which of the two services was
  // really started.
  record.allocationAnswers = {FreeAllocation{freeService("free:2", kLeasedProfile), std::nullopt}};
  EXPECT_TRUE(drive(connect(leased, premium(true))));
  EXPECT_EQ(record.allocations, 1);
  ASSERT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_EQ(connectParams(0)["service"], "free:2");
  EXPECT_EQ(vpn().activeServiceId, "free:2");
}

TEST_F(FreeConnectTest, AStartTimeOutAllocatesOnceAndConnectsAgainUnderANewRevision) {
  record.allocationAnswers = {FreeAllocation{freeService("free:3", kLeasedProfile), std::nullopt}};
  daemon->on("connect", [](const DaemonRequest& r, FakeDaemon& d) {
    // The request being answered is already in the list, so a size of 1 means the first connect.
    // Only that one fails; the second gets the normal answer.
    if (d.requests("connect").size() == 1)
      return DaemonAnswer::error("tunnel_failed", "no handshake");
    return d.defaultAnswer(r);
  });
  // Rules out an expired lease as the cause: the allocation below has to come from the failed
  // start.
  EXPECT_FALSE(MyVPN::isFreeServiceLeaseExpired(leased));
  const int64_t before = vpn()._intentRevision;
  EXPECT_TRUE(drive(connect(leased, premium())));
  EXPECT_EQ(record.allocations, 1);
  ASSERT_EQ(daemon->requests("connect").size(), 2u);
  EXPECT_EQ(connectParams(1)["service"], "free:3");
  // The first start and the retry each take a revision of their own, so the intent moves by two.
  EXPECT_EQ(vpn()._intentRevision, before + 2);
  EXPECT_EQ(vpn().activeServiceId, "free:3");
}

TEST_F(FreeConnectTest, APlatformRefusalNeverAllocatesAgain) {
  record.allocationAnswers = {FreeAllocation{freeService("free:3", kLeasedProfile), std::nullopt}};
  // This error is classed as platformRejected, which does not count as an expired enrolment, so a
  // new session would not be tried.
  daemon->on("connect", DaemonAnswer::error("daemon_unavailable", "no daemon"));
  EXPECT_FALSE(drive(connect(leased, premium())));
  EXPECT_EQ(record.allocations, 0);
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
  EXPECT_EQ(vpn().lastConnectResult->reason(), R::platformRejected);
}

TEST_F(FreeConnectTest, AnAllocationWithoutARecordFailsEarlyAndKeepsTheLastAttemptId) {
  // Not the user's connect and the lease is valid, so it starts without an allocation and leaves
  // an attempt id to compare with later.
  EXPECT_TRUE(drive(connect(leased, premium())));
  ASSERT_EQ(record.reports.size(), 1u);
  const auto attemptId = vpn()._lastAttemptId;
  ASSERT_TRUE(attemptId);
  // The id has the shape of a version 4 UUID: 36 characters with the version digit at index 14,
  // after eight digits, a hyphen, four digits and another hyphen.
  EXPECT_EQ(attemptId->size(), 36u);
  EXPECT_EQ((*attemptId)[14], '4');

  // First an answer with an error, then one with neither a service nor an error. They end as
  // "free_error:quota" and "free_unavailable".
  record.allocationAnswers = {FreeAllocation{std::nullopt, "quota"}, FreeAllocation{}};
  EXPECT_FALSE(drive(connect(leased, premium(true))));
  EXPECT_EQ(vpn().lastConnectResult, ConnectResult(R::invalidConfig, "free_error:quota"));
  EXPECT_FALSE(drive(connect(leased, premium(true))));
  EXPECT_EQ(vpn().lastConnectResult, ConnectResult(R::invalidConfig, "free_unavailable"));
  // These failures come before an attempt is reported, so the id stays that of the first connect
  // while the remembered result moves on.
  EXPECT_EQ(vpn()._lastAttemptId, attemptId);
  EXPECT_EQ(vpn()._lastAttemptResult, vpn().lastConnectResult);
  // Still the one request of the first connect; neither failed allocation reached the daemon.
  EXPECT_EQ(daemon->requests("connect").size(), 1u);
}

TEST_F(FreeConnectTest, TheLeaseExpiryIsReadFromTheProfileOrItsPayload) {
  // One second before the fixture's clock, exactly on it, and one second after. An expiry equal to
  // now already counts as expired.
  const std::string past = R"("expires_at":"2025-12-31T23:59:59Z")";
  const std::string now = R"("expires_at":"2026-01-01T00:00:00Z")";
  const std::string later = R"("expires_at":"2026-01-01T00:00:01Z")";
  // A missing or blank artifact is expired, since there is nothing to connect with. An artifact
  // whose expiry is absent or unreadable is not, so doubt about the date does not discard a lease.
  struct Case {
    std::string name;
    std::optional<std::string> configJson;
    bool expired;
  } cases[] = {
      {"no artifact", std::nullopt, true},
      {"blank artifact", "   ", true},
      {"no expiry anywhere", R"({"protocol":"quelvo-kestrix"})", false},
      {"expiry equal to now", "{" + now + "}", true},
      {"a moment later", "{" + later + "}", false},
      {"in the profile member", R"({"profile":{)" + past + "}}", true},
      {"base64url without padding", b64url("{" + past + ",\"x\":\"~~~~\"}"), true},
      {"in the payload", R"({"payload":")" + b64url("{" + past + "}") + R"(","sig":"s"})", true},
      {"unparsable date", R"({"expires_at":"soon"})", false},
      {"not text", R"({"expires_at":1767225600})", false},
      {"neither JSON nor base64", "%%%", false},
  };
  for (const auto& c : cases) {
    // The text is passed without encoding, so the rows decide for themselves whether it is plain
    // JSON, base64url or neither.
    EXPECT_EQ(MyVPN::isFreeServiceLeaseExpired(freeService("free:9", c.configJson, false)),
              c.expired)
        << c.name;
  }
  // The saved id is expired whatever its profile says: the same text under "free:9" on the next
  // line is still good.
  EXPECT_TRUE(MyVPN::isFreeServiceLeaseExpired(freeService("free:saved", "{" + later + "}")));
  EXPECT_FALSE(MyVPN::isFreeServiceLeaseExpired(freeService("free:9", "{" + later + "}")));
  // A service that is not free has no lease, so this test does not apply to it.
  EXPECT_FALSE(MyVPN::isFreeServiceLeaseExpired(
      withProfile("5", "wireguard", "peer_conf", testing::wireGuardProfile())));

  // The reason decides here and the message does not: these three may be cured by a new session,
  // while the group below, given no message at all, is not.
  for (R reason : {R::invalidConfig, R::timeout, R::unknown}) {
    EXPECT_TRUE(MyVPN::_isFreeLeaseEnrollmentExpired("anything", reason));
  }
  for (R reason : {R::success, R::superseded, R::platformRejected}) {
    EXPECT_FALSE(MyVPN::_isFreeLeaseEnrollmentExpired(std::nullopt, reason));
  }
}

class AttemptMemoryTest : public ConnectFixture {
 protected:
  AttemptMemoryTest() {
    myVpnConnectNeighbours().oskelLocalFailureCode.replace(
        [](const std::optional<std::string>& m) -> std::optional<std::string> {
          if (!m) return std::nullopt;
          return "code:" + *m;
        });
  }
  // Reports an outcome as if a connect had just ended, without the daemon. Both currency tests
  // answer true, and the time is the fake clock's, so jumps of that clock age the report.
  void report(const std::string& serviceId, const ConnectResult& result,
              T protocol = T::wireguard) {
    MyVPN::_reportConnectAttempt(
        MyAPI::captureAccountRequestScope(), std::nullopt, 0, [] { return true; },
        [] { return true; }, protocol, result, serviceId, clock.wallNow());
  }
};

TEST_F(AttemptMemoryTest, TheConnectionCheckSharesFreeSessionsForUnderTenMinutes) {
  const ConnectResult failed(R::timeout, "no handshake");
  report("free:a", failed);
  // Free sessions change ids, so a result for "free:a" also serves "free:b". The protocol must
  // still match, and a service that is not free or has no id gets nothing.
  EXPECT_EQ(MyVPN::connectionCheckResultFor("free:b", T::wireguard), failed);
  EXPECT_EQ(MyVPN::connectionCheckResultFor("free:b", T::quelvo), std::nullopt);
  EXPECT_EQ(MyVPN::connectionCheckResultFor("42", T::wireguard), std::nullopt);
  EXPECT_EQ(MyVPN::connectionCheckResultFor("", T::wireguard), std::nullopt);
  // At 599 seconds the result is still given and at 600 it is gone, so the limit itself is outside
  // the window.
  clock.jumpWallClock(599s);
  EXPECT_EQ(MyVPN::connectionCheckResultFor("free:a", T::wireguard), failed);
  clock.jumpWallClock(1s);
  EXPECT_EQ(MyVPN::connectionCheckResultFor("free:a", T::wireguard), std::nullopt);

  report("42", failed);
  // The result belongs to the intent it was reported under; once the revision moves, the same
  // service and protocol no longer find it.
  ++vpn()._intentRevision;  // a newer connect or stop
  EXPECT_EQ(MyVPN::connectionCheckResultFor("42", T::wireguard), std::nullopt);
  // Nothing is remembered from a report that was no longer current.
  MyVPN::_reportConnectAttempt(
      MyAPI::captureAccountRequestScope(), std::nullopt, 0, [] { return false; },
      [] { return true; }, T::wireguard, ConnectResult::success(), "43", clock.wallNow());
  EXPECT_EQ(vpn()._lastAttemptServiceId, "42");
  // The two reports made through the helper; the one that was not current is neither remembered
  // nor passed on to diagnostics.
  EXPECT_EQ(record.reports.size(), 2u);
}

TEST_F(AttemptMemoryTest, TheAssistantSeesARecentLocalFailureUntilASuccess) {
  // The context is given only while the selected protocol is the one that failed, so it has to be
  // set before the first question.
  vpn()._selectedProtocol = T::wireguard;
  report("free:a", ConnectResult(R::unknown, "boom"));
  const auto attemptId = *vpn()._lastAttemptId;
  const std::map<std::string, std::optional<std::string>> expected{
      {"error_code", "code:boom"}, {"attempt_id", attemptId}, {"service_id", "free:a"}};
  EXPECT_EQ(MyVPN::oskelLocalFailureContext("disconnected"), expected);
  // A failure is of no use while the tunnel is up, so the connected state hides it without
  // forgetting it.
  EXPECT_TRUE(MyVPN::oskelLocalFailureContext("connected").empty());
  // Here 600 seconds are still inside and 601 are not, unlike the connection check, which stops at
  // 600.
  clock.jumpWallClock(600s);
  EXPECT_EQ(MyVPN::oskelLocalFailureContext("failed"), expected);
  clock.jumpWallClock(1s);
  EXPECT_TRUE(MyVPN::oskelLocalFailureContext("failed").empty());

  // The earlier failure has aged out, so a new one is needed for the empty answer below to come
  // from the protocol alone.
  report("free:a", ConnectResult(R::unknown, "boom"));
  vpn()._selectedProtocol = T::quelvo;
  EXPECT_TRUE(MyVPN::oskelLocalFailureContext("failed").empty());
  vpn()._selectedProtocol = T::wireguard;
  report("free:a", ConnectResult::success());
  EXPECT_TRUE(MyVPN::oskelLocalFailureContext("failed").empty());
  // Each report gets a new attempt id, including one for a success.
  EXPECT_NE(*vpn()._lastAttemptId, attemptId);

  // An early failure before any report leaves no attempt id: the assistant gets none, not "".
  report("free:a", ConnectResult(R::unknown, "boom"));
  vpn()._lastAttemptId.reset();
  const auto context = MyVPN::oskelLocalFailureContext("failed");
  ASSERT_TRUE(context.contains("attempt_id"));
  // The key is present with an empty value, which is different from leaving the key out.
  EXPECT_EQ(context.at("attempt_id"), std::nullopt);
}

TEST_F(AttemptMemoryTest, TheLatestFreeSessionIgnoresTheSavedOne) {
  EXPECT_EQ(MyVPN::latestFreeSessionId(), std::nullopt);
  // With the saved service active the id comes from the last attempt; an active free session with
  // a real id, like "free:c" below, comes before it.
  vpn().activeServiceId = "free:saved";
  report("free:b", ConnectResult::success());
  EXPECT_EQ(MyVPN::latestFreeSessionId(), "free:b");
  vpn().activeServiceId = "free:c";
  EXPECT_EQ(MyVPN::latestFreeSessionId(), "free:c");

  ActiveServiceFields split;
  split.id = "1";
  split.splitTunneling = true;
  // With no service the given protocol is kept; a service with split tunnelling overrides it with
  // quelvoKestrix, as the next check shows.
  EXPECT_EQ(MyVPN::connectionCheckProtocol(nullptr, T::wireguard), T::wireguard);
  // The cast gives the temporary service an address for the call; it lives until the end of the
  // full expression, so the pointer must not be kept.
  EXPECT_EQ(MyVPN::connectionCheckProtocol(&static_cast<const ActiveService&>(ActiveService(split)),
                                           T::wireguard),
            T::quelvoKestrix);
}

// Sleeps for 70 seconds, longer than the 65 an apply run is allowed.
Task<int> slowAction() {
  co_await sleep(70s);
  co_return 7;
}

class ApplyAttemptTest : public ConnectFixture {};

TEST_F(ApplyAttemptTest, LeasesCountOnceAndReleaseOnce) {
  // Beginning an attempt takes the first lease itself, so the count is 1 before any further one is
  // asked for.
  auto attempt = MyVPN::beginOwnedConfigurationApply();
  EXPECT_EQ(vpn().configurationApplyLeases, 1);
  auto second = attempt->_lease();
  EXPECT_EQ(vpn().configurationApplyLeases, 2);
  // The second call to the same release does nothing; were it counted, the attempt's own lease
  // would be lost and the total would be 0.
  second();
  second();
  EXPECT_EQ(vpn().configurationApplyLeases, 1);
  // A released lease also leaves the callback list, and only the attempt's own remains for finish
  // to run.
  EXPECT_EQ(attempt->finishCallbacks->size(), 1u);
  attempt->finish();
  attempt->finish();
  EXPECT_EQ(vpn().configurationApplyLeases, 0);

  // Cancelling an attempt that never adopted an intent moves nothing but ends its leases.
  auto other = MyVPN::beginOwnedConfigurationApply();
  const int64_t revision = vpn()._intentRevision;
  other->cancel();
  other->cancel();
  EXPECT_EQ(vpn()._intentRevision, revision);
  EXPECT_EQ(vpn().configurationApplyLeases, 0);
  // A cancelled attempt hands out a release that holds nothing, so the count stays at 0.
  other->_lease();
  EXPECT_EQ(vpn().configurationApplyLeases, 0);
}

TEST_F(ApplyAttemptTest, TheCreatorsTestCountsOnlyWhenItAnswersFalse) {
  struct Case {
    // An empty answer means the creator cannot tell, and the attempt stays current; only a plain
    // false ends it.
    std::optional<bool> answer;
    bool current;
  };
  for (const auto& c : {Case{true, true}, Case{std::nullopt, true}, Case{false, false}}) {
    // Starts as true so the attempt begins normally, then takes the row's value; the lambda reads
    // the variable again each time it is asked.
    std::optional<bool> answer = true;
    auto attempt = MyVPN::beginOwnedConfigurationApply([&answer] { return answer; });
    answer = c.answer;
    EXPECT_EQ(attempt->isCurrent(), c.current) << c.answer.value_or(true);
    // Taken as a baseline because the attempt already holds its own lease; only a current attempt
    // adds another to it.
    const int leases = vpn().configurationApplyLeases;
    auto release = attempt->_lease();
    EXPECT_EQ(vpn().configurationApplyLeases, leases + (c.current ? 1 : 0));
    release();
    // Taking over the next intent does not ask the creator.
    const int64_t r = vpn()._intentRevision;
    // The intent is moved first and adopted afterwards, the order in which a connect takes its
    // revision. The false row has to pass too.
    vpn()._intentRevision = r + 1;
    attempt->_adoptOwnIntent(r, r + 1);
    EXPECT_TRUE(attempt->ownsIntent);
    attempt->finish();
    EXPECT_EQ(vpn().configurationApplyLeases, 0);
  }
}

TEST_F(ApplyAttemptTest, CancellingAnAdoptedConnectSupersedesIt) {
  auto attempt = MyVPN::beginOwnedConfigurationApply();
  const int64_t r = vpn()._intentRevision;
  // With the intent at r, a jump to r + 2 is refused. The refusal leaves the attempt usable, for
  // it adopts r + 1 just below.
  EXPECT_THROW(attempt->_adoptOwnIntent(r, r + 2), StateError);
  vpn()._intentRevision = r + 1;
  attempt->_adoptOwnIntent(r, r + 1);
  EXPECT_TRUE(attempt->connectPending);
  EXPECT_TRUE(attempt->isCurrent());
  // Cancelling moves the intent from r + 1 to r + 2 and records that as the last stop, so the
  // connect under r + 1 finds itself superseded.
  EXPECT_TRUE(attempt->cancelPendingConnect());
  EXPECT_EQ(vpn()._intentRevision, r + 2);
  EXPECT_EQ(vpn()._lastStopRevision, r + 2);
  EXPECT_FALSE(attempt->isCurrent());
  try {
    // Even the next revision in line is refused after a cancel, with a fixed message that callers
    // can recognise.
    attempt->_adoptOwnIntent(r + 1, r + 2);
    ADD_FAILURE() << "a cancelled attempt adopted an intent";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), kApplyNoLongerOwnsIntent);
  }
  // No held connect gave this attempt a stop hook, so there is no native start for it to stop.
  EXPECT_FALSE(drive(attempt->stopOwnedNativeAttempt()));

  // Any other move of the intent ends an attempt's currency.
  auto fresh = MyVPN::beginOwnedConfigurationApply();
  ++vpn()._intentRevision;
  EXPECT_FALSE(fresh->isCurrent());
}

TEST_F(ApplyAttemptTest, ARunPastItsLimitFailsAndCancelsTheAttempt) {
  auto attempt = MyVPN::beginOwnedConfigurationApply();
  auto run = VPNConfigurationApplyAttempt::run<int>(attempt, [] { return slowAction(); });
  // The limit is 65 seconds: at 64 the run is still open, and one more second ends it.
  clock.advance(64s);
  EXPECT_FALSE(run.done());
  clock.advance(1s);
  ASSERT_TRUE(run.done());
  try {
    run.get();
    ADD_FAILURE() << "the run did not time out";
  } catch (const ConfigurationApplyTimeout& e) {
    EXPECT_STREQ(e.what(), kApplyDidNotFinish);
    EXPECT_EQ(e.duration(), 65s);
  }
  // The timeout cancels the attempt as well, which releases its lease although the action has not
  // returned yet.
  EXPECT_TRUE(attempt->cancelled);
  EXPECT_EQ(vpn().configurationApplyLeases, 0);
  // 75 seconds have passed after this, beyond the action's 70, so its coroutine does not outlive
  // the test.
  clock.advance(10s);  // the action itself runs on to its end

  auto quick = MyVPN::beginOwnedConfigurationApply();
  // An action that finishes within the limit passes its own value through.
  auto ok = VPNConfigurationApplyAttempt::run<int>(quick, [] { return readyTask(3); });
  EXPECT_EQ(drive(ok), 3);
}

TEST_F(ApplyAttemptTest, AHeldConnectRunsUnderTheAttemptsIntent) {
  const auto service = withProfile("42", "wireguard", "peer_conf", testing::wireGuardProfile());
  auto stale = MyVPN::beginOwnedConfigurationApply();
  // Another intent has come in since the attempt began, so its connect must neither move the
  // revision nor reach the daemon.
  ++vpn()._intentRevision;
  const int64_t revision = vpn()._intentRevision;
  EXPECT_FALSE(drive(MyVPN::connectServiceHeld(service, stale)));
  EXPECT_EQ(vpn()._intentRevision, revision);
  EXPECT_TRUE(daemon->requests("connect").empty());

  auto attempt = MyVPN::beginOwnedConfigurationApply();
  // The held connect takes no protocol argument, so the selected one is set beforehand.
  vpn()._selectedProtocol = T::wireguard;
  EXPECT_TRUE(drive(MyVPN::connectServiceHeld(service, attempt)));
  EXPECT_TRUE(attempt->ownsIntent);
  // The connect is over and nothing is left to cancel, but the attempt still owns the intent and
  // has its stop hook.
  EXPECT_FALSE(attempt->connectPending);
  EXPECT_EQ(attempt->intentRevision, vpn()._intentRevision);
  EXPECT_TRUE(attempt->stopHook);
  // Finishing gives back the leases only; the stop hook still works afterwards, as the next call
  // shows.
  attempt->finish();

  // Its stop hook stops the start it owns, once.
  std::optional<int64_t> reported;
  // The callback receives the revision the stop ran under, which is the current one by then.
  EXPECT_TRUE(drive(attempt->stopOwnedNativeAttempt([&](int64_t r) { reported = r; })));
  EXPECT_TRUE(attempt->nativeStopped);
  EXPECT_EQ(reported, vpn()._intentRevision);
  EXPECT_EQ(daemon->requests("disconnect").size(), 1u);
  // The hook is spent after one use, so a second stop answers false.
  EXPECT_FALSE(drive(attempt->stopOwnedNativeAttempt()));
}

}  // namespace
}  // namespace quelvo::testing_support
