/*
 * Drives enrolment against the fake backend: a challenge request, a signature with the device key,
 * an enroll request, then checks on the signed envelope before the profile is cached. Callers for
 * one service share a running exchange, and a moved profile revision makes its result obsolete.
 * The exchange tests install routes, start a task, await it, then count requests, read the
 * revision and check that the seeds were wiped. Others call single decisions directly, such as how
 * a refusal is read, when a key is retried and whether a routing fits.
 */
#include "channels/method_result.h"
#include "enrolment_fixture.h"
#include "foundation/log.h"
#include "foundation/sha256.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/kestrix_request.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/vpn_neighbours.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kChallenge = "/services/42/kestrix/challenge";
constexpr const char* kEnroll = "/services/42/kestrix/enroll";

TEST_F(EnrolmentTest, TwoRecoveriesStartedTogetherShareOneExchangeAndTheSecondInvalidatesAgain) {
  route();
  // Read before the start because the final check is relative: the first recovery replaces the
  // profile (+1) and the invalidation for the second adds one more, giving before + 2.
  const auto before = KestrixProfileCache::revisionFor("42");
  auto first = MyVPN::prepareKestrixRecovery("42", [] { return true; });
  auto second = MyVPN::prepareKestrixRecovery("42", [] { return true; });
  // The first to resume replaces the profile; the key has then moved on for the second, whose
  // caller invalidates once more.
  EXPECT_TRUE(await(first));
  EXPECT_FALSE(await(second));
  EXPECT_EQ(backend->requests(kChallenge).size(), 1u);
  EXPECT_EQ(backend->requests(kEnroll).size(), 1u);

  // The challenge named the device's identity; the enroll carried a 64-byte signature.
  const json challenge = backend->requests(kChallenge).at(0).json();
  EXPECT_EQ(challenge["key_id"].get<std::string>().size(), 32u);
  // rfind with start position 0 can match only at the front, which makes this a prefix test.
  EXPECT_EQ(challenge["public_key"].get<std::string>().rfind("ssh-ed25519 ", 0), 0u);
  const json enroll = backend->requests(kEnroll).at(0).json();
  EXPECT_EQ(enroll["challenge_id"], "challenge-1");
  // Base64 turns 64 bytes into 22 groups of four characters, 88 with the padding.
  EXPECT_EQ(enroll["signature"].get<std::string>().size(), 88u);

  // The replaced profile is gone and the key moved on.
  EXPECT_FALSE(KestrixProfileCache::load("42"));
  EXPECT_EQ(KestrixProfileCache::revisionFor("42").second, before.second + 2);
  EXPECT_TRUE(seedsWiped());
}

TEST_F(EnrolmentTest, UnusableChallengesFailAndLeaveTheSeedWiped) {
  struct Case {
    const char* what;
    json reply;
  };
  const std::string expires = "2030-01-01T00:00:00Z";
  // Each reply breaks one rule and keeps the others: at most 4096 characters, an id, a readable
  // expiry, a challenge that is not empty. All four give the same error text, so `what` is needed
  // to tell which case failed.
  const Case cases[] = {
      {"4097 characters",
       {{"challenge", std::string(4097, 'c')}, {"challenge_id", "c1"}, {"expires_at", expires}}},
      {"empty id", {{"challenge", "abc"}, {"challenge_id", ""}, {"expires_at", expires}}},
      {"expiry not a date", {{"challenge", "abc"}, {"challenge_id", "c1"}, {"expires_at", "soon"}}},
      {"empty challenge", {{"challenge", ""}, {"challenge_id", "c1"}, {"expires_at", expires}}},
  };
  for (const auto& c : cases) {
    backend->on("POST", kChallenge, FakeResponse::success(c.reply));
    EXPECT_EQ(failureOf(KestrixVPNProtocol::_enrollShared("42")),
              "KESTRIX invalid enrollment challenge")
        << c.what;
  }
  // The challenge is checked before the enroll request is made, so the count stays at zero over
  // all four cases. The identity has been loaded by then, and its seed must be wiped on this path
  // too.
  EXPECT_TRUE(backend->requests(kEnroll).empty());
  EXPECT_TRUE(seedsWiped());

  // 4096 characters are still a challenge (the signature then fails at the backend).
  backend->on("POST", kChallenge,
              FakeResponse::success({{"challenge", std::string(4096, 'c')},
                                     {"challenge_id", "c1"},
                                     {"expires_at", expires}}));
  backend->on("POST", kEnroll, FakeResponse::refusal(403, "Invalid signature"));
  // The capture must exist before the call: preEnrollReplacing turns the failure into false, and
  // the reason appears only in the log.
  LogCapture log;
  EXPECT_FALSE(await(KestrixVPNProtocol::preEnrollReplacing("42")));
  EXPECT_EQ(backend->requests(kEnroll).size(), 1u);
  bool logged = false;
  for (const auto& line : log.lines()) {
    logged |= line.find("KESTRIX recovery pre-enroll failed: server refused it (HTTP 403)") !=
              std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(EnrolmentTest, ARevokedDeviceKeyRotatesOnceForAPersonalServiceOnly) {
  // The message is recognised in spite of the spaces around it. Only the first challenge is
  // refused, so one rotation is enough to reach the enroll step.
  routes.challengeRefusals = {FakeResponse::refusal(403, " Device revoked ")};
  route();
  std::vector<std::string> events;
  // Event recording stays forced on while this object lives. The hook below notes the name of each
  // event and answers with empty properties.
  TestModeSwitch::Force recording(ConnectionEvents::enabled, true);
  vpnNeighbours().nopayPropsFor.replace([&events](const std::string& name) {
    events.push_back(name);
    return VpnEventProps::object();
  });
  const auto before = KestrixProfileCache::revisionFor("42");
  // The exchange with the new key gets as far as its enroll request, yet the call fails: the
  // rotation has moved the profile revision by one, and a result begun under the earlier revision
  // is not accepted.
  EXPECT_EQ(failureOf(KestrixVPNProtocol::_enrollShared("42")),
            "KESTRIX enrollment superseded by configuration");
  EXPECT_EQ(events, std::vector<std::string>{"kestrix_key_rotated"});
  // The hook refers to the local `events`, so it is taken out while that vector still exists, and
  // before an ASSERT that may leave the test early.
  VpnNeighbours::resetForTest();
  const auto challenges = backend->requests(kChallenge);
  ASSERT_EQ(challenges.size(), 2u);
  EXPECT_NE(challenges[0].json()["key_id"], challenges[1].json()["key_id"]);
  EXPECT_EQ(KestrixProfileCache::revisionFor("42").second, before.second + 1);
  EXPECT_EQ(backend->requests(kEnroll).size(), 1u);
  EXPECT_FALSE(KestrixVPNProtocol::corporateKeyRevoked().value());

  // A free session does not rotate: the refusal passes on.
  const std::string free = "free:0123abcd-0000-4000-8000-00000000beef";
  backend->clearRequests();
  routes.challengeRefusals = {FakeResponse::refusal(403, "Device revoked")};
  route();
  EXPECT_NE(failureOf(KestrixVPNProtocol::_enrollShared(free)), "no failure");
  // Counts the requests on every path: the refused challenge alone, with no second challenge and
  // no enroll.
  EXPECT_EQ(backend->requests().size(), 1u);

  // A company identity is reported revoked instead.
  const std::string company(64, 'a');
  Prefs* prefs = await(Prefs::instance());
  // This stored scope makes service 42 a company one for the signed-in account; its key is built
  // from the owner and the service id.
  ASSERT_TRUE(await(prefs->setString("kestrix.corporate.scope." + owner() + ".42", company)));
  backend->clearRequests();
  routes.challengeRefusals = {FakeResponse::refusal(403, "Device key is revoked or unavailable")};
  route();
  EXPECT_EQ(failureOf(KestrixVPNProtocol::_enrollShared("42")), "CorporateDeviceKeyRevoked");
  // A single challenge means that no new key was tried. The revocation is published together with
  // the owner and the service it belongs to.
  EXPECT_EQ(backend->requests(kChallenge).size(), 1u);
  EXPECT_EQ(KestrixVPNProtocol::corporateKeyRevoked().value(),
            (KestrixCorporateKeyRevocation{owner(), "42"}));
  EXPECT_TRUE(seedsWiped());
}

TEST_F(EnrolmentTest, EnvelopesThatDoNotFitThisDeviceOrTheSavedRoutingAreNotCached) {
  std::string credentialKey;
  // The lambda holds credentialKey by reference, so the value set after route() still reaches the
  // next envelope.
  routes.envelopeFor = [this, &credentialKey](const fakes::FakeKestrixDevice& device) {
    fakes::FakeKestrixDevice named = device;
    if (!credentialKey.empty()) named.keyId = credentialKey;
    // Signing comes after the key id is changed, so the signature is valid and only the id is
    // foreign to this device.
    return routes.signer.envelope(fakes::fakeKestrixPayload(named));
  };
  route();
  credentialKey = std::string(32, 'f');
  EXPECT_EQ(failureOf(KestrixVPNProtocol::_enrollShared("42")),
            "KESTRIX renewal belongs to another local key");
  EXPECT_FALSE(KestrixProfileCache::load("42"));
  EXPECT_TRUE(seedsWiped());

  // A split save asks for routing revision 7; the node still routes by revision 6.
  const std::string routing = R"({"revision":6,"rules":[]})";
  routes.envelopeFor = [this, routing](const fakes::FakeKestrixDevice& device) {
    json payload = fakes::fakeKestrixPayload(device);
    // The digest is part of the signed payload while the routing text lies beside it in the
    // envelope. The signature covers the text only through this digest, which is why the text can
    // be added after signing.
    payload["routing_sha256"] = sha256Hex(routing);
    json envelope = routes.signer.envelope(payload);
    envelope["routing"] = routing;
    return envelope;
  };
  route();
  const auto release = KestrixVPNProtocol::requireSavedRouting("42", 7);
  EXPECT_EQ(failureOf(KestrixVPNProtocol::_enrollShared("42")),
            "KESTRIX saved routing not applied");
  EXPECT_FALSE(KestrixProfileCache::load("42"));
  // A new registration for the same service replaces the earlier one, so the revision 6 in the
  // envelope now meets the requirement. `release` still belongs to the registration for revision
  // 7.
  KestrixVPNProtocol::requireSavedRouting("42", 6);
  release();  // an older registration releases nothing
  EXPECT_TRUE(await(KestrixVPNProtocol::_enrollShared("42")).size() > 0);
  const auto cached = KestrixProfileCache::load("42");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->owner, owner());
  EXPECT_EQ(cached->host, "203.0.113.7");
}

TEST_F(EnrolmentTest, SavedRoutingAcceptsOnlyTheBoundRevisionOrNoRouting) {
  const std::string routing7 = R"({"revision":7})";
  const std::string digest7 = sha256Hex(routing7);
  std::string oneDigitOff = digest7;
  // Changes only the first hex digit and is sure to alter it: '0' becomes '1', and any other digit
  // becomes '0'.
  oneDigitOff[0] = oneDigitOff[0] == '0' ? '1' : '0';
  std::string upper = digest7;
  // toupper is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* what;
    std::optional<int64_t> required;
    json routing;  // null: absent
    json digest;   // null: absent
    bool accepted;
  };
  // A required routing passes when the digest equals the lower-case SHA-256 of its text and its
  // revision is a number not below the required one: 7 satisfies 7 and 6 but not 8. The case with
  // the revision as text carries a correct digest, so the type alone fails it. Empty strings count
  // as absent.
  const Case cases[] = {
      {"bound revision", 7, routing7, digest7, true},
      {"later revision", 6, routing7, digest7, true},
      {"older revision", 8, routing7, digest7, false},
      {"digest one digit off", 7, routing7, oneDigitOff, false},
      {"digest in capitals", 7, routing7, upper, false},
      {"no routing", 7, nullptr, digest7, false},
      {"revision as text", 7, R"({"revision":"7"})", sha256Hex(R"({"revision":"7"})"), false},
      {"none asked, none sent", std::nullopt, nullptr, nullptr, true},
      {"none asked, empty texts", std::nullopt, "", "", true},
      {"none asked, routing sent", std::nullopt, routing7, digest7, false},
      {"none asked, digest sent", std::nullopt, nullptr, digest7, false},
  };
  for (const auto& c : cases) {
    json envelope = {{"payload", "x"}};
    if (!c.routing.is_null()) envelope["routing"] = c.routing;
    json payload = json::object();
    if (!c.digest.is_null()) payload["routing_sha256"] = c.digest;
    // An empty requirement is a rule of its own: the reply must bring neither routing nor digest.
    // It is not the same as having no registration, as the second check shows.
    const auto release = KestrixVPNProtocol::requireSavedRouting("42", c.required);
    EXPECT_EQ(KestrixVPNProtocol::routingSatisfiesSave("42", envelope.dump(), payload), c.accepted)
        << c.what;
    release();
    // Once the registration is gone nothing is compared, so the mismatched cases pass as well.
    EXPECT_TRUE(KestrixVPNProtocol::routingSatisfiesSave("42", envelope.dump(), payload))
        << c.what << " (released)";
  }
}

TEST_F(EnrolmentTest, AnEnrolmentSlowerThanFourSecondsIsReplacedAndStoresNothingLater) {
  // Holds the enroll reply back so that the request is still open when the fake clock jumps.
  routes.enrollDelay = 400ms;
  route();
  auto late = KestrixVPNProtocol::_enrollShared("42");
  // Joins the exchange that `late` began, hence the single challenge counted below, but waits only
  // four seconds for it.
  auto recovery = MyVPN::prepareKestrixRecovery("42", [] { return true; });
  // Once the enroll request has arrived, the challenge has been answered and the exchange is in
  // flight. Advancing the clock sooner would cut it off at an earlier stage.
  ASSERT_TRUE(arrived(kEnroll));
  clock.advance(4s);
  EXPECT_FALSE(await(recovery));
  // Its own request lost ownership with the replaced profile.
  EXPECT_EQ(failureOf(late), "KESTRIX request superseded");
  EXPECT_FALSE(KestrixProfileCache::load("42"));
  EXPECT_EQ(backend->requests(kChallenge).size(), 1u);
  EXPECT_TRUE(seedsWiped());
}

TEST_F(EnrolmentTest, ProfilesMatchTheirServices) {
  const std::string id = "free:0123abcd-0000-4000-8000-00000000beef";
  const json freePayload = {{"profile_type", "free"},
                            {"free_session_id", "0123abcd-0000-4000-8000-00000000beef"}};
  EXPECT_TRUE(KestrixVPNProtocol::profileMatchesService(freePayload, id));
  // The session id must equal the part after "free:" exactly; one capital letter, aB for ab, is a
  // mismatch.
  EXPECT_FALSE(KestrixVPNProtocol::profileMatchesService(
      freePayload, "free:0123aBcd-0000-4000-8000-00000000beef"));
  EXPECT_FALSE(KestrixVPNProtocol::profileMatchesService(
      {{"profile_type", "free"}, {"free_session_id", "0123abcd-0000-4000-8000-00000000beee"}}, id));
  EXPECT_FALSE(KestrixVPNProtocol::profileMatchesService(freePayload, "42"));
  EXPECT_TRUE(KestrixVPNProtocol::profileMatchesService(
      {{"profile_type", "personal"}, {"free_session_id", nullptr}}, "42"));
}

TEST_F(EnrolmentTest, ACaptureTurnsStaleWithTheProfileTheAccountOrItsCaller) {
  bool callerHolds = true;
  // The callback is asked again at each isCurrent() and not sampled once, so flipping callerHolds
  // changes the answer of the same capture.
  const auto capture =
      KestrixVPNProtocol::capturePolicyRecovery("42", [&callerHolds] { return callerHolds; });
  EXPECT_TRUE(capture.isCurrent());
  const auto observation = KestrixVPNProtocol::readPolicyRecovery(capture);
  EXPECT_TRUE(observation.allowsAutomaticRepair());
  callerHolds = false;
  EXPECT_FALSE(capture.isCurrent());
  // Set back so that only the account revision can cause what follows.
  callerHolds = true;
  // The account change must both withdraw the published observation and turn the copy held here
  // stale.
  KestrixVPNProtocol::policyRecovery().setValue(observation);
  MyAPI::_raiseAccountRevision();
  EXPECT_FALSE(KestrixVPNProtocol::policyRecovery().value());
  EXPECT_FALSE(observation.isCurrent());

  const auto fresh = KestrixVPNProtocol::capturePolicyRecovery("42", [] { return true; });
  // Not awaited yet: the revision has to move before invalidate first suspends, or a capture would
  // pass as current while the removal is under way. The task is kept and awaited at the end of the
  // test.
  Task<void> invalidating = KestrixProfileCache::invalidate("42");
  EXPECT_FALSE(fresh.isCurrent());

  // Signed out stays current while nobody signs in.
  MyAPI::_setAccessToken(std::nullopt);
  const auto signedOut = KestrixVPNProtocol::capturePolicyRecovery("42", [] { return true; });
  EXPECT_TRUE(signedOut.isCurrent());
  MyAPI::_setAccessToken(kTokenA);
  EXPECT_FALSE(signedOut.isCurrent());
  await(invalidating);
}

TEST_F(EnrolmentTest, APreEnrolmentKeepsTheCachedProfileAndDefersAFailureToTheConnect) {
  route();
  const auto before = KestrixProfileCache::revisionFor("42");
  EXPECT_TRUE(await(KestrixVPNProtocol::preEnroll("42")));
  // Compares the whole revision pair. Unlike a recovery, a pre-enrolment leaves it alone, so
  // whatever is tied to the revision stays current.
  EXPECT_EQ(KestrixProfileCache::revisionFor("42"), before);
  EXPECT_EQ(backend->requests(kEnroll).size(), 1u);

  LogCapture log;
  routes.challengeRefusals = {FakeResponse::refusal(409, "KESTRIX node is not ready")};
  route();
  // The refusal does not reach the caller as an exception; the result is false and the log names
  // the reason.
  EXPECT_FALSE(await(KestrixVPNProtocol::preEnroll("42")));
  bool logged = false;
  for (const auto& line : log.lines()) {
    logged |=
        line.find("KESTRIX pre-enroll deferred to the connect: server refused it (HTTP 409)") !=
        std::string::npos;
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(seedsWiped());
}

// Wraps a reply in the client's bad-response failure. A body that is a JSON string becomes raw
// response text and any other body a parsed one, so a test can cover both forms.
std::exception_ptr refused(int status, const json& body) {
  HttpResponse response;
  response.status = status;
  if (body.is_string()) {
    response.text = body.get<std::string>();
  } else {
    response.json = std::make_shared<const json>(body);
  }
  return std::make_exception_ptr(
      HttpClientError(HttpErrorKind::badResponse, nullptr, {}, "refused", response));
}

TEST_F(EnrolmentTest, RefusalsAreReadFromTheStatusAndTheExactMessage) {
  struct Case {
    std::exception_ptr failure;
    std::optional<KestrixRefusal> refusal;
  };
  // Status and message must both fit: "Device revoked" counts with 403 but not with 409. Spaces
  // around the message are ignored, letter case is not. A text body must itself be JSON with a
  // message, so the bare words give no refusal.
  const Case cases[] = {
      {refused(403, {{"message", " Device revoked "}}), KestrixRefusal::deviceRevoked},
      {refused(403, R"({"message":"Device key is revoked or unavailable"})"),
       KestrixRefusal::deviceRevoked},
      {refused(403, {{"message", "Device authorization expired"}}),
       KestrixRefusal::authorizationExpired},
      {refused(409, {{"message", "KESTRIX node is not ready"}}), KestrixRefusal::nodeNotReady},
      {refused(409, {{"message", "Service is not active"}}), KestrixRefusal::serviceInactive},
      {refused(409, {{"message", "Device revoked"}}), std::nullopt},
      {refused(403, {{"message", "device revoked"}}), std::nullopt},
      {refused(403, "Device revoked"), std::nullopt},
      {std::make_exception_ptr(SessionRefreshFailed(TokenRefreshOutcome::unreachable)),
       KestrixRefusal::sessionUnreachable},
      {std::make_exception_ptr(SessionRefreshFailed(TokenRefreshOutcome::sessionEnded)),
       KestrixRefusal::sessionEnded},
      {std::make_exception_ptr(SessionRefreshFailed(TokenRefreshOutcome::failed)), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(KestrixVPNProtocol::refusalOf(c.failure), c.refusal);
}

TEST_F(EnrolmentTest, ARevokedKeyIsRetriedOnceAndOnlyWhenRotationIsAllowed) {
  struct Case {
    bool allowed;
    int revocations;  // the attempts that fail before one succeeds
    int attempts, rotations;
    bool succeeds;
  };
  // In the third row attempt 1 is revoked, the key rotates, attempt 2 is revoked too and that
  // failure is passed on: 2 attempts, 1 rotation. Where rotation is not allowed, the first
  // revocation ends it with 1 attempt and 0 rotations.
  const Case cases[] = {
      {true, 0, 1, 0, true},
      {true, 1, 2, 1, true},
      {true, 2, 2, 1, false},  // the second revocation is final
      {false, 1, 1, 0, false},
  };
  for (const auto& c : cases) {
    int attempts = 0, rotations = 0;
    auto outcome = KestrixVPNProtocol::retryOnceWithFreshKey(
        c.allowed,
        [&]() -> Task<std::string> {
          // The co_return below makes this lambda a coroutine, so the exception is delivered
          // through its task and not thrown out of the call.
          if (++attempts <= c.revocations)
            std::rethrow_exception(refused(403, {{"message", "Device revoked"}}));
          co_return "envelope";
        },
        [&]() -> Task<void> {
          ++rotations;
          co_return;
        });
    EXPECT_EQ(failureOf(outcome) == "no failure", c.succeeds);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(rotations, c.rotations);
  }
}

TEST_F(EnrolmentTest, FailureReasonsNameWhatWentWrong) {
  // Within this test the local hides the helper function of the same name.
  HttpResponse refused;
  refused.status = 409;
  struct Case {
    std::exception_ptr failure;
    const char* reason;
  };
  // A reason leaves out the details of the failure: neither "no keyring" nor the quoted response
  // body appears, only the platform code, the HTTP status or a fixed phrase.
  const Case cases[] = {
      {std::make_exception_ptr(PlatformException(kPlatformUnavailable, "no keyring")),
       "platform error unavailable"},
      {std::make_exception_ptr(KestrixResponseFormatError("HTTP 200 - {}")),
       "invalid response from the server"},
      {std::make_exception_ptr(
           HttpClientError(HttpErrorKind::badResponse, nullptr, {}, "refused", refused)),
       "server refused it (HTTP 409)"},
      {std::make_exception_ptr(SessionRefreshFailed(TokenRefreshOutcome::unreachable)),
       "no answer from the server (session refresh)"},
      {std::make_exception_ptr(OperationTimeout()), "timed out"},
      {std::make_exception_ptr(CorporateDeviceKeyRevoked()), "CorporateDeviceKeyRevoked"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrixVPNProtocol::failureReason(c.failure), c.reason);
  }
}

TEST_F(EnrolmentTest, TheNodeSwitchInPlaceAlwaysDeclines) {
  LogCapture log;
  // Declining is an ordinary result: the StateError goes to the log and the caller gets false. The
  // empty request list shows that the backend is not asked.
  EXPECT_FALSE(await(KestrixVPNProtocol::switchNodeInPlace("42")));
  bool logged = false;
  for (const auto& line : log.lines()) {
    logged |= line.find("KESTRIX node switch in place deferred: StateError") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  EXPECT_TRUE(backend->requests().empty());
}

}  // namespace
}  // namespace quelvo::testing
