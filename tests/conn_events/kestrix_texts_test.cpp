// The premium protocol's attempt facts, failure texts and message keys.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_vpn/kestrix/kestrix_install.h"
#include "services/my_vpn/protocols/kestrix_attempt_facts.h"
#include "services/my_vpn/protocols/kestrix_failure_texts.h"
#include "services/my_vpn/protocols/kestrix_service_advice.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The payload is JSON text inside base64 inside JSON, so a reader has two parsers and a decoder to
// get through. The port is a json value and not an int, which lets the tests put in a string, a
// fraction or a number out of range.
std::string envelopeWithPort(json port) {
  const json payload = {{"endpoint", {{"host", "node.example"}, {"port", port}}}};
  return json{{"schema_version", 1}, {"payload", base64Encode(payload.dump())}}.dump();
}

TEST(KestrixAttemptFacts, ErrorCodesFollowTheirRulesInOrder) {
  struct Case {
    std::optional<std::string> text;
    std::string code;
  };
  // The order matters where a text fits several rules. A named carrier failure beats the retry
  // code before it, but "Upper" is not in lower case, so that line falls back to start_timeout. A
  // general "CODE:" prefix needs more than three letters: "ABC" gives other and "ABCD" gives abcd.
  // "timeout" is found in any case, whereas "timed out" as two words is not.
  const std::vector<Case> cases = {
      {std::nullopt, "other"},
      {"   ", "other"},
      {"KESTRIX_RETRY_NETWORK:dns_fail then carrier failure: tls_reset", "carrier_tls_reset"},
      {"KESTRIX_RETRY_NETWORK:dns_fail", "carrier_dns_fail"},
      {"KESTRIX_START_TIMEOUT: carrier failure: Upper", "start_timeout"},
      {"KESTRIX_START_TIMEOUT", "start_timeout"},
      {"engine said kestrix error 4012", "kestrix_error_4012"},
      {"native bridge returned false", "bridge_false"},
      {"ABC: failed", "other"},
      {"ABCD: failed", "abcd"},
      {"LINUX_DAEMON_NOT_RUNNING: no socket", "linux_daemon_not_running"},
      {"BAD_THING(3)", "bad_thing"},
      {"x ROUTES_NOT_APPLIED VPN_PERMISSION_DENIED", "routes_not_applied"},
      {"x SYSTEM_EXTENSION_APPROVAL_REQUIRED", "system_extension_approval_required"},
      {"handshake timed out", "other"},
      {"read TimeOut", "timeout"},
      {"rpc deadline exceeded", "timeout"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrixAttemptFacts::errorCode(c.text), c.code) << c.text.value_or("<none>");
  }
}

TEST(KestrixAttemptFacts, CutKindsAndPortChoices) {
  EXPECT_EQ(KestrixAttemptFacts::sshSilentCut("x ssh_cut: silent y"), "silent");
  EXPECT_EQ(KestrixAttemptFacts::sshSilentCut("ssh_cut: answered"), "answered_then_silent");
  // The word must end where it is expected to: with one letter more it is no known kind and gives
  // no value.
  EXPECT_EQ(KestrixAttemptFacts::sshSilentCut("ssh_cut: answeredx"), std::nullopt);
  EXPECT_EQ(KestrixAttemptFacts::sshSilentCut(std::nullopt), std::nullopt);

  // No choice and a blank one both mean port 22. "auto" is recognised after trimming, and a
  // different port is reported as "fallback" without its number.
  EXPECT_EQ(KestrixAttemptFacts::portChoiceOf(std::nullopt), "22");
  EXPECT_EQ(KestrixAttemptFacts::portChoiceOf(" "), "22");
  EXPECT_EQ(KestrixAttemptFacts::portChoiceOf("22"), "22");
  EXPECT_EQ(KestrixAttemptFacts::portChoiceOf(" auto "), "auto");
  EXPECT_EQ(KestrixAttemptFacts::portChoiceOf("8443"), "fallback");
}

TEST(KestrixAttemptFacts, EndpointPortReadsOnlyABoundedWellFormedEnvelope) {
  EXPECT_EQ(KestrixAttemptFacts::endpointPort(envelopeWithPort(8443)), 8443);
  // The ports 0 and 65536 lie just outside the valid range of 1 to 65535. Below, the text "443"
  // and the fraction 443.5 are refused too and not converted.
  EXPECT_EQ(KestrixAttemptFacts::endpointPort(envelopeWithPort(0)), std::nullopt);
  EXPECT_EQ(KestrixAttemptFacts::endpointPort(envelopeWithPort(65536)), std::nullopt);
  EXPECT_EQ(KestrixAttemptFacts::endpointPort(envelopeWithPort("443")), std::nullopt);
  EXPECT_EQ(KestrixAttemptFacts::endpointPort(envelopeWithPort(443.5)), std::nullopt);
  EXPECT_EQ(KestrixAttemptFacts::endpointPort("not json"), std::nullopt);
  EXPECT_EQ(KestrixAttemptFacts::endpointPort(R"({"payload":"!!"})"), std::nullopt);
  // The port in this envelope is a good one. Only the padding of 70,000 bytes makes it
  // unacceptable, so the size has to be checked as well as the form.
  const json big = {{"endpoint", {{"port", 443}}}, {"pad", std::string(70'000, 'x')}};
  EXPECT_EQ(KestrixAttemptFacts::endpointPort(json{{"payload", base64Encode(big.dump())}}.dump()),
            std::nullopt);
  // Broken and deeply nested text must end in an empty result, not in an exception that reaches
  // the caller.
  EXPECT_EQ(KestrixAttemptFacts::endpointPort(std::string(100, '[')), std::nullopt);
}

class EnrolledPortsTest : public ::testing::Test {
 protected:
  // The remembered ports and the two tables of port choices are static and outlive a test. They
  // are emptied before each one, and TearDown calls this again so that tests outside the class do
  // not inherit them.
  void SetUp() override {
    KestrixAttemptFacts::resetForTest();
    KestrixApi::_kestrixPortOverrides().clear();
    KestrixApi::_kestrixOnlyPort22().clear();
  }
  void TearDown() override { SetUp(); }
  static void enrol(const std::string& id, int port) {
    KestrixAttemptFacts::rememberEnrolled(id, json::parse(envelopeWithPort(port)));
  }
  ScopedFakeScheduler clock;
  // A descriptor has no payload and so no endpoint. Its port can only come from a remembered
  // enrolment or from the user's override, and that is what these tests tell apart.
  const std::string descriptor =
      R"({"protocol":"quelvo-kestrix","profile_schema_version":1,"enrollment_required":true})";
};

TEST_F(EnrolledPortsTest, TheEngineInstallRemembersTheAppsOwnEnrolments) {
  // The reset makes sure the hook found below was set by installKestrixStores() and not by an
  // earlier test. The one at the end takes it away again.
  KestrixApi::resetForTest();
  installKestrixStores();
  const auto remember = KestrixApi::enrolmentHooks().rememberEnrolled;
  ASSERT_TRUE(remember);
  // Calls the hook directly, without a real enrolment. The port then has to turn up in the facts'
  // own memory, which shows that the two are connected.
  remember("9", json::parse(envelopeWithPort(8443)));
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "9"), 8443);
  KestrixApi::resetForTest();
}

TEST_F(EnrolledPortsTest, AnEnrolledPortServesForFiveMinutesThenTheOverride) {
  // An envelope that states its own port needs no memory: nothing has been enrolled for "7" yet.
  EXPECT_EQ(KestrixAttemptFacts::port(envelopeWithPort(2222), "7"), 2222);
  enrol("7", 8443);
  KestrixApi::_kestrixPortOverrides()["7"] = "443";
  // The remembered port wins over the override for less than 300 seconds: at 299 it is still 8443,
  // and one second later, at exactly 300, the override's 443 takes over.
  clock.advance(299s);
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "7"), 8443);
  clock.advance(1s);
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "7"), 443);
  KestrixApi::_kestrixPortOverrides()["7"] = "auto";
  // "auto" is a choice but not a number, so the port is 0, the same value that a service without
  // any record gives below.
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "7"), 0);
  EXPECT_EQ(KestrixAttemptFacts::portChoice("7"), "auto");
  KestrixAttemptFacts::rememberEnrolled("8", json::array());  // not an envelope: ignored
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "8"), 0);
}

TEST_F(EnrolledPortsTest, TheThirtyThirdServicePushesOutTheFirstEvenWhenRecordedAgain) {
  // Fills the memory to its limit of 32. The clock stands still in this test, so an entry that is
  // gone was pushed out and did not expire.
  for (int i = 1; i <= 32; ++i) enrol(std::to_string(i), 1000 + i);
  // A new port for a known service updates the entry but not its age. Service 1 is still the
  // oldest, so the 33rd pushes it out although it was written last, and service 2 stays.
  enrol("1", 2001);  // replaced in its place
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "1"), 2001);
  enrol("33", 1033);
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "1"), 0);
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "2"), 1002);
  EXPECT_EQ(KestrixAttemptFacts::port(descriptor, "33"), 1033);
}

TEST(KestrixFailureTexts, CustomerMessageKeysFollowTheTwentyRulesInOrder) {
  struct Case {
    std::string text;
    std::optional<std::string> key;
  };
  // The first rule that fits decides, so moving a rule changes results. A text with both
  // KESTRIX_DEVICE_REVOKED and SYSTEM_EXTENSION_ERROR gets the extension's key, and a clock hint
  // beats KESTRIX_SERVICE_INACTIVE. Some rules are strict: KESTRIX_NODE_NOT_READY needs its colon
  // and its capitals, and the company policy sentence must be the whole text. A tag without a rule
  // of its own, such as busy, falls back to the key of the code in front of it.
  const std::vector<Case> cases = {
      {"KESTRIX_CLOCK_SKEW: 40 s", "kestrix_clock_skew"},
      {"KESTRIX profile or identity rejected (clock_skew=31)", "kestrix_clock_skew"},
      {"kestrix: profile rejected: check the system clock", "kestrix_clock_skew"},
      {"kestrix: profile rejected: bad", "kestrix_start_server_refused"},
      {"CORPORATE_DEVICE_REVOKED: by admin", "corporate_device_revoked"},
      {"x KESTRIX_DEVICE_KEY_UNAVAILABLE", "autofix_body_device_key"},
      {"Kestrix: create wintun adapter: Device Installation Mutex held", "windows_adapter_busy"},
      {"LINUX_DAEMON_SESSION_REQUIRED: sign in", "linux_daemon_session_required"},
      {"sorry, VPN is not assigned to this employee", "corporate_device_revoked"},
      {"This protocol is disabled by company policy", "business_error_generic"},
      {"SYSTEM_EXTENSION_ERROR: not in /Applications", "macos_move_to_applications"},
      {"SYSTEM_EXTENSION_APPROVAL_REQUIRED", "macos_system_extension_approval_required"},
      {"SYSTEM_EXTENSION_ERROR: other", "macos_system_extension_failed"},
      {"KESTRIX_NODE_NOT_READY: warming", "kestrix_node_not_ready"},
      {"KESTRIX_START_DECLINED: no [android:permission]", "autofix_body_device_permission"},
      {"KESTRIX_START_TIMEOUT: x [android:no_network]", "kestrix_start_no_network"},
      {"KESTRIX_START_TIMEOUT: x [android:port_closed]", "kestrix_start_port_closed"},
      {"KESTRIX_START_TIMEOUT: x [android:profile_invalid]", "kestrix_start_server_refused"},
      {"KESTRIX_START_DECLINED: x [android:carrier_timeout]", "kestrix_start_timeout"},
      {"KESTRIX_START_DECLINED: x", "kestrix_start_declined"},
      {"something else", std::nullopt},
      // Precedence and exact tests.
      {"KESTRIX_START_TIMEOUT: x [android:busy]", "kestrix_start_timeout"},
      {"KESTRIX_START_TIMEOUT: x [android:No_network]", "kestrix_start_timeout"},
      {"Note: This protocol is disabled by company policy", std::nullopt},
      {"KESTRIX_SESSION_ENDED: signed out", "session_expired_sign_in_again"},
      {"KESTRIX_DEVICE_REVOKED: SYSTEM_EXTENSION_ERROR", "macos_system_extension_failed"},
      {"KESTRIX_SERVICE_INACTIVE kestrix: profile rejected: check the system clock",
       "kestrix_clock_skew"},
      {"kestrix_node_not_ready: lower case", std::nullopt},
      {"KESTRIX_NODE_NOT_READY", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrixVPNProtocol::customerMessageKey(c.text), c.key) << c.text;
  }
}

TEST(KestrixFailureTexts, StartFailureTagsAndStartProblems) {
  // A tag counts only if it is a known one, has a blank before it and ends the text. The three
  // cases after the next break one of these each, or have no text at all.
  EXPECT_EQ(KestrixVPNProtocol::androidStartFailureOf("x [android:no_reply]"), "no_reply");
  EXPECT_EQ(KestrixVPNProtocol::androidStartFailureOf("x [android:unknown_tag]"), std::nullopt);
  EXPECT_EQ(KestrixVPNProtocol::androidStartFailureOf("x[android:busy]"), std::nullopt);
  EXPECT_EQ(KestrixVPNProtocol::androidStartFailureOf("x [android:busy] "), std::nullopt);
  EXPECT_EQ(KestrixVPNProtocol::androidStartFailureOf(std::nullopt), std::nullopt);

  using kestrix_start_problem::fromDetail;
  EXPECT_EQ(fromDetail("KESTRIX_START_DECLINED"), KestrixStartProblem::declined);
  EXPECT_EQ(fromDetail("KESTRIX_START_TIMEOUT: slow"), KestrixStartProblem::timedOut);
  // The code must end there or go on with a colon, so one letter more makes it a different word.
  EXPECT_EQ(fromDetail("KESTRIX_START_DECLINEDx"), std::nullopt);
  // The words "timed out" are enough for a start problem, although errorCode() gives "other" for
  // "handshake timed out". The two readers have separate rules, so a change in one does not carry
  // over.
  EXPECT_EQ(fromDetail("engine: handshake timed out"), KestrixStartProblem::timedOut);
  EXPECT_EQ(fromDetail(""), std::nullopt);
  EXPECT_EQ(toString(KestrixStartProblem::timedOut), "KestrixStartProblem.timedOut");
}

TEST(KestrixFailureTexts, SharedAndFreeServicesGetTheirOwnKeys) {
  ActiveServiceFields fields;
  fields.id = "5";
  const ActiveService personal(fields);
  fields.vpnTier = "shared";
  const ActiveService shared(fields);
  // The tier goes back to "personal" before the id changes, so that the third service is free
  // because of its "free:" id alone and not also shared.
  fields.vpnTier = "personal";
  fields.id = "free:1";
  const ActiveService free(fields);
  ASSERT_TRUE(free.isFree());

  EXPECT_EQ(kestrixMessageKeyForService("kestrix_start_timeout", personal),
            "kestrix_start_timeout");
  // A timeout has separate texts for shared and free services. The keys for a node that is not
  // ready, a missing native part and a declined start use the one "_kestrix_only" suffix instead.
  EXPECT_EQ(kestrixMessageKeyForService("kestrix_start_timeout", shared),
            "kestrix_start_timeout_shared");
  EXPECT_EQ(kestrixMessageKeyForService("kestrix_start_timeout", free),
            "kestrix_start_timeout_free");
  EXPECT_EQ(kestrixMessageKeyForService("kestrix_node_not_ready", shared),
            "kestrix_node_not_ready_kestrix_only");
  EXPECT_EQ(kestrixMessageKeyForService("kestrix_native_unavailable", free),
            "kestrix_native_unavailable_kestrix_only");
  EXPECT_EQ(kestrixMessageKeyForService("kestrix_start_declined", free),
            "kestrix_start_declined_kestrix_only");
  // A wrong clock is the same problem on every tariff, so this key passes through unchanged.
  EXPECT_EQ(kestrixMessageKeyForService("kestrix_clock_skew", free), "kestrix_clock_skew");
}

}  // namespace
}  // namespace quelvo
