/*
 * Checks how the trial's API bases are chosen: first the ordered candidate list that the endpoints
 * build from configured URLs and doors, then the configuration behind those URLs, then the health
 * race that picks one base. The race tests drive local fake backends through a harness whose clock
 * is moved by hand. A status call there first races "/health" on the candidates, then uses the
 * winner and remembers it for a limited time. Tests that replace the process-wide configuration
 * put it back before they end.
 */
#include <gtest/gtest.h>

#include <map>

#include "features/nopay/nopay_config.h"
#include "nopay_net/nopay_api_harness.h"
#include "services/my_api/endpoint_config.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Joins the wire name and the URL, so one vector comparison checks the kind, the address and the
// order of the candidates together.
std::vector<std::string> nopayBasesTestUrls(const std::vector<NopayBase>& bases) {
  std::vector<std::string> out;
  for (const auto& b : bases) out.push_back(std::string(nopayWire(b.via)) + " " + b.url);
  return out;
}

TEST(NopayBasesTest, CandidatesAreUniqueTrimmedAndNeverPlainHttpOffLoopback) {
  NopayEndpoints e;
  e.primary = "https://api.example.com/api/";
  e.fallback = "http://api.example.net/api";  // would carry secrets in clear
  e.mirror = "https://m.example.org/__api/api";
  e.regional = {"", "https://gate.qvdoor.com/__api/api", "http://127.0.0.1:8080/api"};
  // Differs from the second regional URL by its trailing slash, so it proves that trimming comes
  // before the duplicate check.
  Door sameAsRegional = Door::forHost("gate.qvdoor.com");
  sameAsRegional.base = "https://gate.qvdoor.com/__api/api/";
  Door own = Door::forHost("porta.qvdoor.com");
  Door untrusted = Door::forHost("evil.example.com");
  Door spare = Door::forHost("spare.qvdoor.net");
  // The lambda below captures this by reference, so assigning it later changes what the same
  // endpoints object returns, without setting them up again.
  NopayDoorsScope scope = NopayDoorsScope::nopay;
  e.trustedDoors = [&] { return std::vector<Door>{sameAsRegional, own, untrusted}; };
  e.doorsScope = [&] { return scope; };
  e.fallbackDoors = [&] { return std::vector<Door>{spare, own}; };

  const std::vector<std::string> regular = {
      "primary https://api.example.com/api", "mirror https://m.example.org/__api/api",
      "mirror https://gate.qvdoor.com/__api/api", "mirror http://127.0.0.1:8080/api"};
  // Of the three trusted doors one is left to add: the gate door repeats a regional base after
  // trimming, and the evil host is dropped even though the callback offered it.
  auto all = regular;
  all.push_back("door https://porta.qvdoor.com/__api/api");
  EXPECT_EQ(nopayBasesTestUrls(e.candidates()), all);
  EXPECT_EQ(nopayBasesTestUrls(e.regularCandidates()), regular);
  scope = NopayDoorsScope::all;
  EXPECT_EQ(nopayBasesTestUrls(e.regularCandidates()), all);
  // This list is built apart from the regular one, so the gate door appears here although its URL
  // is also a regional base. Trusted doors come before fallback doors, and porta, present in both,
  // is kept at its first place.
  EXPECT_EQ(nopayBasesTestUrls(e.fallbackDoorCandidates()),
            (std::vector<std::string>{"door https://gate.qvdoor.com/__api/api",
                                      "door https://porta.qvdoor.com/__api/api",
                                      "door https://spare.qvdoor.net/__api/api"}));
}

TEST(NopayBasesTest, TheTrialBasesDefaultToTheMainApisAndTheirOwnVariableReplacesThem) {
  EndpointConfig main = EndpointConfig::builtIn();
  main.api.primary = "https://main.example/api";
  EndpointConfig::setCurrentForTest(main);
  NopayConfig::setCurrentForTest(NopayConfig::builtIn());
  EXPECT_EQ(NopayEndpoints::configuredBases().primary, "https://main.example/api");
  EXPECT_EQ(NopayEndpoints::configuredBases().regional.size(), 8u);

  const auto env = [](const char* name) -> std::optional<std::string> {
    // Position decides the role: the first entry is the primary, the blank second leaves the
    // fallback empty and the third is the mirror. Blanks around an entry are trimmed, and a blank
    // entry still holds its place.
    if (std::string(name) == "QUELVO_NOPAY_BASES") return " https://t.example/api, ,https://m.x";
    return std::nullopt;
  };
  NopayConfig::setCurrentForTest(NopayConfig::fromEnvironment(env));
  const ApiBaseList own = NopayEndpoints::configuredBases();
  EXPECT_EQ(own.primary, "https://t.example/api");
  EXPECT_EQ(own.fallback, "");
  EXPECT_EQ(own.mirror, "https://m.x");
  EXPECT_TRUE(own.regional.empty());
  // Both configurations are process-wide, so without these resets later tests in this binary would
  // read the values set here.
  NopayConfig::resetForTest();
  EndpointConfig::resetForTest();
}

TEST(NopayBasesTest, EventPropsNameTheWinnerAndTheFirstEightAttempts) {
  NopayRaceResult none;
  EXPECT_EQ(none.eventProps().dump(), R"({"winner":"none","ms":0,"tried":[]})");
  NopayRaceResult r;
  r.winner = NopayBase{NopayVia::door, "https://d.qvdoor.com/__api/api"};
  r.ms = 31;
  // Attempts get ms 0 to 9, then the last is replaced by the winning door. With ten attempts and a
  // limit of eight, the winner at index 9 is named under "winner" but is absent from "tried".
  for (int i = 0; i < 10; ++i) r.attempts.push_back({NopayVia::mirror, false, i, "timeout"});
  r.attempts.back() = {NopayVia::door, true, 30, std::nullopt};
  const auto props = r.eventProps();
  EXPECT_EQ(props["winner"], "door");
  ASSERT_EQ(props["tried"].size(), 8u);
  EXPECT_EQ(props["tried"][0].dump(), R"({"via":"mirror","ok":false,"ms":0,"err_code":"timeout"})");
  // A successful attempt has no error code, and the key is left out instead of being written as
  // null.
  EXPECT_EQ(r.attempts.back().toJson().dump(), R"({"via":"door","ok":true,"ms":30})");
}

class NopayRaceTest : public NopayApiHarness {};

TEST_F(NopayRaceTest, ProbesCountOnlyAHealthySuccessAndTheFirstWinnerDecides) {
  fakes::FakeBackend more{fakes::FakeBackendOptions{3, false}};
  more.start();
  // Base 0 fails by its HTTP status and base 1 by its envelope, since a 200 with status "fail" is
  // no healthy answer. They are recorded as "http_5xx" and "refused".
  more.on("GET", "/health", [](const fakes::FakeRequest& r) {
    if (r.base == 0) return FakeResponse::json(503, {{"status", "error"}});
    if (r.base == 1) return FakeResponse::json(200, {{"status", "fail"}});
    // The healthy mirror answers last, so both failures are in before the decision.
    FakeResponse ok = FakeResponse::success();
    ok.after(milliseconds(150));
    return ok;
  });
  NopayApiRace race(sender);
  Task<NopayRaceResult> run = race.run({{NopayVia::primary, more.apiBase(0)},
                                        {NopayVia::fallback, more.apiBase(1)},
                                        {NopayVia::mirror, more.apiBase(2)}});
  ASSERT_TRUE(finish(run));
  const NopayRaceResult result = run.get();
  ASSERT_TRUE(result.winner);
  EXPECT_EQ(result.winner->via, NopayVia::mirror);
  std::map<std::string, std::string> outcomes;
  for (const auto& a : result.attempts) {
    outcomes[std::string(nopayWire(a.via))] = a.errCode.value_or("ok");
  }
  EXPECT_EQ(outcomes, (std::map<std::string, std::string>{
                          {"primary", "http_5xx"}, {"fallback", "refused"}, {"mirror", "ok"}}));
  ASSERT_EQ(result.attempts.size(), 3u);
  EXPECT_TRUE(result.attempts.back().ok) << "in the order the outcomes arrived";
  EXPECT_FALSE(result.attempts[0].ok);
  EXPECT_FALSE(result.attempts[1].ok);

  // A healthy answer after the decision is not recorded.
  more.on("GET", "/health", [](const fakes::FakeRequest& r) {
    FakeResponse ok = FakeResponse::success();
    // Base 0 answers at once and decides the race while base 1 is still held back, hence a single
    // recorded attempt.
    if (r.base != 0) ok.after(milliseconds(150));
    return ok;
  });
  Task<NopayRaceResult> second =
      race.run({{NopayVia::primary, more.apiBase(0)}, {NopayVia::fallback, more.apiBase(1)}});
  ASSERT_TRUE(finish(second));
  EXPECT_EQ(second.get().winner->via, NopayVia::primary);
  EXPECT_EQ(second.get().attempts.size(), 1u);

  // With no candidates the race still completes, with no winner and zero elapsed time, so callers
  // need no special case for an empty list.
  Task<NopayRaceResult> empty = race.run({});
  ASSERT_TRUE(finish(empty));
  EXPECT_FALSE(empty.get().winner);
  EXPECT_TRUE(empty.get().attempts.empty());
  EXPECT_EQ(empty.get().ms, 0);
}

TEST_F(NopayRaceTest, NoWinnerFailsTimeoutOnlyWhenEveryProbeTimedOut) {
  trial->setState("active");
  backend.on("GET", "/health", FakeResponse::hang());
  Task<TrialStatus> status = api().status();
  // Both probes must have reached the backend before the clock moves, so that the five seconds run
  // out on probes already under way.
  ASSERT_TRUE(pump([&] { return requestsTo("/health") == 2; }));
  clock.advance(seconds(5));
  ASSERT_TRUE(finish(status));
  EXPECT_EQ(codeOf(status), "timeout");
  EXPECT_EQ(requestsTo("/nopay/status"), 0u);

  // One name failure among the time-outs makes it a network failure.
  sender->failing = {{backend.apiBase(1), NopayTransportKind::dns}};
  // The sender fails base 1 itself, so one new probe reaches the backend and the count goes from 2
  // to 3, not 4.
  Task<TrialStatus> again = api().status();
  ASSERT_TRUE(pump([&] { return requestsTo("/health") == 3; }));
  clock.advance(seconds(5));
  ASSERT_TRUE(finish(again));
  EXPECT_EQ(codeOf(again), "network");
}

TEST_F(NopayRaceTest, TheRememberedBaseLastsSixHundredSeconds) {
  trial->setState("active");
  Task<TrialStatus> first = api().status();
  ASSERT_TRUE(finish(first));
  ASSERT_EQ(codeOf(first), "ok");
  // The status call can finish as soon as one probe wins, so the other probe is awaited here to
  // make the later counts exact.
  ASSERT_TRUE(pump([&] { return requestsTo("/health") == 2; }));
  clock.advance(seconds(599));
  Task<TrialStatus> reused = api().status();
  ASSERT_TRUE(finish(reused));
  EXPECT_EQ(requestsTo("/health"), 2u);
  // 599 + 1 reaches 600 seconds, and both bases are probed again, taking the count from 2 to 4.
  // The call made at 599 seconds did not extend the lifetime.
  clock.advance(seconds(1));
  Task<TrialStatus> raced = api().status();
  ASSERT_TRUE(finish(raced));
  EXPECT_EQ(codeOf(raced), "ok");
  ASSERT_TRUE(pump([&] { return requestsTo("/health") == 4; }));
}

}  // namespace
}  // namespace quelvo::testing
