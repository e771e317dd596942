/*
 * Checks how KestrixCanary turns a stored grant and a few settings into the options a connection
 * starts with. prepare() is the whole path: it takes the grant from the keyring, renews it through
 * the API seams when needed, loads the port plan and merges the result with the mode and the
 * battery saver. The other tests take single steps of that path, such as merging, reading a grant
 * or parsing the journal. The tests share the fixture's keyring, seams and clock, and pending work
 * moves on only when the test runs the clock or waits for a result.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "kestrix/kestrix_fixture.h"

namespace quelvo::testing {
namespace {

using CanaryJson = nlohmann::ordered_json;
using std::chrono::minutes;
using std::chrono::seconds;
using Ports = std::optional<std::vector<std::string>>;

const std::string kDevice = "0123456789abcdef0123456789abcdef";
// The keyring entry of a grant is named after service and device, so tests that store one here
// must prepare service "42" with kDevice. It is built from kDevice and must stay below it, as
// constants in a file are initialised in order.
const std::string kEntry = "kestrix_grant_42_" + kDevice;

// A grant as the backend issues it: a signed payload of features and expiry.
std::string grant(const std::vector<std::string>& features, std::chrono::seconds left,
                  const std::string& tag = "g") {
  // The expiry is counted from the test clock, not the real one. The payload is JSON text in
  // base64, and the tag fills the signature, so an old and a new grant can be told apart even with
  // the same features.
  const CanaryJson payload = {{"features", features},
                              {"expires_at", isoUtc(scheduler().wallNow() + left)}};
  return CanaryJson{{"payload", base64Encode(payload.dump())}, {"signature", tag}}.dump();
}

// Adds control over the fetches: a test can see which were asked for and choose when and how each
// is answered.
class StartOptions : public KestrixTest {
 protected:
  // Every fetch waits for the test to answer it.
  void holdFetches() {
    // Each call adds one entry to both vectors, so fetched[i] and fetches[i] belong to the same
    // request and the index is the order of the calls.
    kestrixApiSeams().kestrixFeatures = [this](std::string service, std::string device) {
      fetched.push_back(service + "/" + device);
      fetches.emplace_back();
      return fetches.back().future();
    };
  }
  std::vector<std::string> fetched;
  std::vector<Completer<std::optional<std::string>>> fetches;
};

// Ten minutes left is above the one minute limit, so the stored grant is used without waiting and
// the fetch goes on behind it.
TEST_F(StartOptions, AFreshGrantServesAtOnceWhileItIsRenewed) {
  holdFetches();
  const std::string stored = grant({"v2"}, minutes(10), "old");
  keyring()[kEntry] = stored;
  auto preparing = KestrixCanary::prepare("42", kDevice);
  clock.runUntilIdle();
  // Done although the fetch has no answer yet, which proves that prepare() did not wait for it.
  ASSERT_TRUE(preparing.done());
  EXPECT_EQ(preparing.get(), CanaryJson({{"features", stored}}));
  EXPECT_EQ(fetched, (std::vector<std::string>{"42/" + kDevice}));

  const std::string renewed = grant({"v2"}, minutes(60), "new");
  // The answer comes after prepare() has returned its options, so it can only reach the keyring,
  // for the next start.
  fetches[0].complete(renewed);
  clock.runUntilIdle();
  EXPECT_EQ(keyring()[kEntry], renewed);
}

TEST_F(StartOptions, AGrantAboutToExpireWaitsForItsRefresh) {
  holdFetches();
  // Thirty seconds is below the one minute limit, so both calls have to wait for the fetch.
  const std::string stored = grant({"v2"}, seconds(30), "old");
  keyring()[kEntry] = stored;
  auto first = KestrixCanary::prepare("42", kDevice);
  auto joined = KestrixCanary::prepare("42", kDevice);
  clock.runUntilIdle();
  EXPECT_FALSE(first.done());
  ASSERT_EQ(fetched.size(), 1u);  // one request serves both
  const std::string renewed = grant({"v2"}, minutes(60), "new");
  fetches[0].complete(renewed);
  EXPECT_EQ(result(first), CanaryJson({{"features", renewed}}));
  EXPECT_EQ(result(joined), CanaryJson({{"features", renewed}}));

  // A refresh that gives nothing, or fails, leaves the old grant in use and in place.
  keyring()[kEntry] = stored;
  // The first request is finished, so this one starts a request of its own, at index 1.
  auto failing = KestrixCanary::prepare("42", kDevice);
  clock.runUntilIdle();
  ASSERT_EQ(fetches.size(), 2u);
  fetches[1].completeError(std::make_exception_ptr(std::runtime_error("offline")));
  EXPECT_EQ(result(failing), CanaryJson({{"features", stored}}));
  auto empty = KestrixCanary::prepare("42", kDevice);
  clock.runUntilIdle();
  fetches[2].complete(std::nullopt);
  EXPECT_EQ(result(empty), CanaryJson({{"features", stored}}));
  EXPECT_EQ(keyring()[kEntry], stored);

  // Exactly a minute left is not fresh; a second more is.
  auto fetchedGrant = [] { return readyTask(std::optional<std::string>("fetched")); };
  // loadGrant takes the stored text and a fetch function, so the limit can be tried without the
  // keyring. The two results differ in text: "fetched" or the grant itself.
  const std::string minute = grant({"v2"}, seconds(60));
  EXPECT_EQ(result(KestrixCanary::loadGrant(minute, fetchedGrant)), "fetched");
  const std::string more = grant({"v2"}, seconds(61));
  EXPECT_EQ(result(KestrixCanary::loadGrant(more, fetchedGrant)), more);
}

TEST_F(StartOptions, ModesSaverAndPortsAreAddedBesideTheGrant) {
  const std::string g = grant({"v2"}, minutes(10));
  // Adds the extra keys to the grant in the order given. The ordered JSON type keeps that order,
  // which matters because the results are compared as text.
  auto plus = [&](CanaryJson extra) {
    CanaryJson object = CanaryJson::parse(g);
    for (auto& [k, v] : extra.items()) object[k] = v;
    return object.dump();
  };
  // Mode "u1" adds its name and force_kestrix1 only if the features include "v2"; with {"x", "u1"}
  // nothing changes. "auto" and the unknown "u3" add no mode. Absent ports add no key, while an
  // empty list adds an empty array. A grant that is not JSON is passed on untouched, so the saver
  // is lost but the force flag still stands.
  struct Case {
    std::string grant;
    std::vector<std::string> features;
    std::string mode;
    bool saver;
    Ports ports;
    CanaryJson options;
  } cases[] = {
      {g,
       {"v2"},
       "u1",
       false,
       {},
       {{"features", plus({{"diagnostic_mode", "u1"}})}, {"force_kestrix1", true}}},
      {g, {"v2"}, "u2", false, {}, {{"features", plus({{"diagnostic_mode", "u2"}})}}},
      {g, {"v2"}, "auto", false, {}, {{"features", g}}},
      {g, {"x", "u1"}, "u1", false, {}, {{"features", g}}},
      {g, {"v2"}, "u3", true, {}, {{"features", plus({{"battery_saver", true}})}}},
      {g,
       {"v2"},
       "u1",
       true,
       Ports({"443", "22"}),
       {{"features", plus({{"diagnostic_mode", "u1"},
                           {"battery_saver", true},
                           {"carrier_ports", {"443", "22"}}})},
        {"force_kestrix1", true}}},
      {"", {}, "auto", true, {}, {{"features", R"({"battery_saver":true})"}}},
      {"",
       {},
       "auto",
       false,
       Ports(std::vector<std::string>{}),
       {{"features", R"({"carrier_ports":[]})"}}},
      {"not json", {"v2"}, "u1", true, {}, {{"features", "not json"}, {"force_kestrix1", true}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KestrixCanary::startOptions(c.grant, c.features, c.mode, c.saver, c.ports).dump(),
              c.options.dump())
        << c.mode << " " << c.grant;
  }
}

TEST_F(StartOptions, PrepareUsesTheStoredSettingsAndThePortPlan) {
  // Nothing to ask for without a service or a device.
  holdFetches();
  // Both give an empty object, and the check on fetched below shows that no request was made
  // either.
  EXPECT_EQ(result(KestrixCanary::prepare("", kDevice)), CanaryJson::object());
  EXPECT_EQ(result(KestrixCanary::prepare("42", std::nullopt)), CanaryJson::object());
  EXPECT_TRUE(fetched.empty());

  // No grant: only the saver and the ports.
  kestrixApiSeams().kestrixFeatures = {};
  EXPECT_EQ(result(KestrixCanary::prepare("42", kDevice)), CanaryJson::object());
  // The saver alone is enough to create a features text, even with no grant to add it to.
  keyring()[kKestrixBatterySaverKey] = "1";
  EXPECT_EQ(result(KestrixCanary::prepare("42", kDevice)),
            CanaryJson({{"features", R"({"battery_saver":true})"}}));

  // The plan is loaded before its carrier ports are read.
  std::vector<std::string> calls;
  // Both seams write into one list, so the order of the two calls can be checked and not only that
  // they happened.
  kestrixApiSeams().loadKestrixPortDistribution = [&](std::string service) {
    calls.push_back("load " + service);
    return readyTask();
  };
  kestrixApiSeams().getKestrixCustomCarrierPortsForEngine = [&](const std::string& service) {
    calls.push_back("ports " + service);
    return Ports({"8443"});
  };
  const std::string g = grant({"v2"}, minutes(10));
  keyring()[kEntry] = g;
  keyring()[kKestrixDiagnosticModeKey] = "u2";
  const auto options = result(KestrixCanary::prepare("42", kDevice));
  EXPECT_EQ(calls, (std::vector<std::string>{"load 42", "ports 42"}));
  // features is JSON text inside the JSON options, so it has to be parsed a second time.
  const auto features = CanaryJson::parse(options["features"].get<std::string>());
  EXPECT_EQ(features["diagnostic_mode"], "u2");
  EXPECT_EQ(features["carrier_ports"], CanaryJson({"8443"}));
  EXPECT_FALSE(options.contains("force_kestrix1"));

  // The mode remembered for the service wins over the stored one.
  KestrixCanary::setConnectionMode("42", "u1");
  EXPECT_EQ(result(KestrixCanary::prepare("42", kDevice))["force_kestrix1"], true);
}

TEST_F(StartOptions, TheGenerationTwoMarkerFollowsTheLastGrant) {
  // Runs prepare() with the given grant in the keyring, or with the entry removed when there is
  // none.
  auto prepareWith = [&](std::optional<std::string> stored) {
    if (stored) {
      keyring()[kEntry] = *stored;
    } else {
      keyring().erase(kEntry);
    }
    result(KestrixCanary::prepare("42", kDevice));
  };
  prepareWith(grant({"v2"}, minutes(10)));
  EXPECT_EQ(keyring()[kKestrixOffersV2Key], "1");
  prepareWith(std::nullopt);  // no grant: left alone
  EXPECT_EQ(keyring()[kKestrixOffersV2Key], "1");
  // A grant without "v2" removes the marker altogether, so a reader tests for its presence and not
  // for a "0".
  prepareWith(grant({"v1"}, minutes(10)));
  EXPECT_EQ(keyring().count(kKestrixOffersV2Key), 0u);
}

TEST_F(StartOptions, GrantsAreReadFromTheirSignedPayload) {
  // The expiry has an offset: 01:00 at +01:00 is midnight UTC, the moment the test clock stands
  // at. The number 3 among the features is skipped without spoiling the others, and the missing
  // signature does not stop the reading.
  const std::string payload =
      base64Encode(R"({"features":["v2",3,"x"],"expires_at":"2026-01-01T01:00:00+01:00"})");
  const std::string g = CanaryJson{{"payload", payload}}.dump();
  EXPECT_EQ(KestrixCanary::grantFeatures(g), (std::vector<std::string>{"v2", "x"}));
  EXPECT_EQ(KestrixCanary::grantExpiry(g), scheduler().wallNow());
  // Each entry breaks at a later step: no text, no JSON, the wrong root, a payload that is not a
  // string, not base64 or not an object, and at last fields of the wrong type. All give no
  // features and no expiry, and none throws.
  const std::optional<std::string> unusable[] = {
      std::nullopt,
      "",
      "[]",
      R"({"payload":5})",
      R"({"payload":"%%"})",
      CanaryJson{{"payload", base64Encode("[1]")}}.dump(),
      CanaryJson{{"payload", base64Encode(R"({"features":"v2","expires_at":7})")}}.dump(),
  };
  for (const auto& text : unusable) {
    EXPECT_TRUE(KestrixCanary::grantFeatures(text).empty()) << text.value_or("none");
    EXPECT_EQ(KestrixCanary::grantExpiry(text), std::nullopt) << text.value_or("none");
  }
}

TEST_F(StartOptions, DiagnosticModeAndBatterySaverLiveInTheKeyring) {
  // A known value under the mode key wins, and that includes "auto". If the key is missing or
  // holds an unknown value such as "u3", the older force flag decides, and it counts only when it
  // is exactly "1".
  struct Case {
    std::map<std::string, std::string> stored;
    std::string mode;
  } cases[] = {
      {{}, "auto"},
      {{{kKestrixForceKestrix1Key, "1"}}, "u1"},
      {{{kKestrixDiagnosticModeKey, "u2"}, {kKestrixForceKestrix1Key, "1"}}, "u2"},
      {{{kKestrixDiagnosticModeKey, "auto"}, {kKestrixForceKestrix1Key, "1"}}, "auto"},
      {{{kKestrixDiagnosticModeKey, "u3"}, {kKestrixForceKestrix1Key, "1"}}, "u1"},
      {{{kKestrixForceKestrix1Key, "true"}}, "auto"},
  };
  for (const auto& c : cases) {
    keyring() = c.stored;
    EXPECT_EQ(result(KestrixCanary::diagnosticMode()), c.mode);
  }
  // Makes one keyring call fail. The stored "u2" cannot be read then, and the mode falls back to
  // "auto" without an error.
  platform.keyring->failNext = 1;
  keyring() = {{kKestrixDiagnosticModeKey, "u2"}};
  EXPECT_EQ(result(KestrixCanary::diagnosticMode()), "auto");

  // "auto", an unknown mode and an empty one all mean no choice. Both keys must go, because a
  // force flag left behind would bring "u1" back at the next read.
  for (const std::string mode : {"auto", "u3", ""}) {
    keyring() = {{kKestrixDiagnosticModeKey, "u2"}, {kKestrixForceKestrix1Key, "1"}};
    finish(KestrixCanary::setDiagnosticMode(mode));
    EXPECT_TRUE(keyring().empty()) << mode;
  }
  // Only the mode key is written; the older flag is read but not set again.
  finish(KestrixCanary::setDiagnosticMode("u1"));
  EXPECT_EQ(keyring(), (std::map<std::string, std::string>{{kKestrixDiagnosticModeKey, "u1"}}));

  EXPECT_FALSE(result(KestrixCanary::batterySaver()));
  EXPECT_TRUE(result(KestrixCanary::setBatterySaver(true)));
  EXPECT_TRUE(result(KestrixCanary::batterySaver()));
  EXPECT_TRUE(result(KestrixCanary::setBatterySaver(false)));
  // Switching off erases the entry, the same state as never having been switched on.
  EXPECT_EQ(keyring().count(kKestrixBatterySaverKey), 0u);
  // The setter reports whether the keyring took the value, so a failed write gives false.
  platform.keyring->failNext = 1;
  EXPECT_FALSE(result(KestrixCanary::setBatterySaver(true)));
}

// There is one slot for service and mode together, not one for each service, and modeFor falls
// back to its second argument when the slot is for another service.
TEST_F(StartOptions, OneConnectionModeIsRemembered) {
  KestrixCanary::setConnectionMode("42", "u1");
  EXPECT_EQ(KestrixCanary::connectionModeFor("42"), "u1");
  EXPECT_EQ(KestrixCanary::connectionModeFor("43"), std::nullopt);
  EXPECT_EQ(KestrixCanary::modeFor("43", "u2"), "u2");
  EXPECT_EQ(KestrixCanary::modeFor("42", "u2"), "u1");
  // Clearing the mode for "43" also empties the slot that held "42".
  KestrixCanary::setConnectionMode("43", std::nullopt);
  EXPECT_EQ(KestrixCanary::connectionModeFor("42"), std::nullopt);
  // An unknown mode is not remembered, and neither is any mode for an empty service name.
  KestrixCanary::setConnectionMode("42", "u9");
  EXPECT_EQ(KestrixCanary::connectionModeFor("42"), std::nullopt);
  KestrixCanary::setConnectionMode("", "u1");
  EXPECT_EQ(KestrixCanary::connectionModeFor(""), std::nullopt);
}

TEST_F(StartOptions, TheJournalIsReadBackToTheNewestCarrierReadyLine) {
  // Lines are read from the newest back and reading stops at a "carrier ready" line, so in the
  // first row the older pool line is not seen. The newest protocol found is kept: in the last row
  // it comes from the protocol line, and the older pool line adds only the pool. A pool of
  // KESTRIX/1 alone is passed over, the last protocol on a line wins, and a capital "Protocol"
  // does not match.
  struct Case {
    std::vector<std::string> lines;  // oldest first
    KestrixJournalReading reading;
  } cases[] = {
      {{"pool KESTRIX/1+2 a:443, dropped b", "carrier ready, protocol KESTRIX/2 over tcp, x"},
       {std::nullopt, "KESTRIX/2 over tcp"}},
      {{"pool KESTRIX/2 a:443"}, {"KESTRIX/2 a:443", "KESTRIX/2"}},
      {{}, {}},
      // The pool line names the generations when no newer line named the protocol.
      {{"protocol KESTRIX/1 udp", "pool KESTRIX/1+2 a:443 b:8443 , dropped c"},
       {"KESTRIX/1+2 a:443 b:8443", "KESTRIX/1+2"}},
      {{"protocol KESTRIX/3 x, protocol KESTRIX/1 y", "pool KESTRIX/1 a:443"},
       {std::nullopt, "KESTRIX/1 y"}},
      {{"carrier ready", "Protocol KESTRIX/2 z"}, {}},
      // Groups are trimmed of Unicode white space too.
      {{"pool KESTRIX/2 a:443\u00a0, dropped b", "protocol KESTRIX/1 udp\u2003, x"},
       {"KESTRIX/2 a:443", "KESTRIX/1 udp"}},
  };
  for (const auto& c : cases) {
    const auto reading = KestrixCanary::fromJournal(c.lines);
    EXPECT_EQ(reading.pool, c.reading.pool) << c.lines.size();
    EXPECT_EQ(reading.protocol, c.reading.protocol) << c.lines.size();
  }
}

}  // namespace
}  // namespace quelvo::testing
