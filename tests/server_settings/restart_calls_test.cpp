// The restart reply parsers and the two restart calls against the fake backend (real HTTP on
// loopback, fake time).
#include <gtest/gtest.h>

#include <limits>

#include "services/my_api/server_restart_api.h"
#include "services/vpn_restart/vpn_restart.h"
#include "session/session_harness.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using json = nlohmann::json;
using O = RestartStartOutcome;

// Checks how replies to a restart request are understood, first in the parsers and then through
// whole calls. The parser tests pass status codes, JSON values and header texts straight in; the
// call tests sign in, install a route on the fake backend, await one call and look at its result
// and at the requests received. A route is installed again when the next call needs another
// answer, and the recorded requests are cleared where a count has to start from zero. Calls
// without a usable result give an outcome or an empty optional.
TEST(RestartParse, TheStartReplyMapsByStatusAndErrorCode) {
  struct Case {
    int status;
    json body;
    std::optional<std::string> header;
    RestartStartResult expected;
  };
  // A 200 counts only with an object whose status is "success", and a 409 is told apart by an
  // error_code in an object, not in a list. A 429 is tooSoon even without seconds. A body value of
  // 0 is not usable, so the header "30" supplies 30; "90.7" is cut to 90; -5 with the header
  // "soon" leaves no seconds at all.
  const std::vector<Case> cases = {
      {200, {{"status", "success"}}, {}, {O::accepted, {}}},
      {200, {{"data", {}}}, {}, {O::unavailable, {}}},
      {200, "success", {}, {O::unavailable, {}}},
      {409, {{"error_code", "vpn_restart_in_progress"}}, {}, {O::alreadyRunning, {}}},
      {409, {{"error_code", "vpn_operation_in_progress"}}, {}, {O::otherOperation, {}}},
      {409, {{"error_code", "vpn_not_ready"}}, {}, {O::notReady, {}}},
      {409, {{"error_code", "service_not_active"}}, {}, {O::notReady, {}}},
      {409, {{"error_code", "other"}}, {}, {O::unavailable, {}}},
      {409, json::array({"vpn_restart_in_progress"}), {}, {O::unavailable, {}}},
      {429, {{"retry_after_seconds", 75}}, {}, {O::tooSoon, 75}},
      {429, {{"retry_after_seconds", 0}}, "30", {O::tooSoon, 30}},
      {429, {{"retry_after_seconds", "90.7"}}, {}, {O::tooSoon, 90}},
      {429, json(), {}, {O::tooSoon, {}}},
      {429, {{"retry_after_seconds", -5}}, "soon", {O::tooSoon, {}}},
      {500, {{"error_code", "vpn_restart_failed"}}, {}, {O::restartFailed, {}}},
      {502, {{"error_code", "boom"}}, {}, {O::unavailable, {}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseRestartStartResponse(c.status, c.body, c.header), c.expected)
        << c.status << " " << c.body.dump();
}

TEST(RestartParse, TheStatusNeedsASuccessEnvelopeAndReadsNumbersLeniently) {
  // Mixes the types a lenient reader must handle: the number 3 becomes the text "3", " 151.9 " is
  // trimmed and cut to 151, and null and true count as no value.
  const json ok = {{"status", "success"},
                   {"data",
                    {{"state", "in_progress"},
                     {"phase", 3},
                     {"elapsed_seconds", " 151.9 "},
                     {"error_code", nullptr},
                     {"retry_after_seconds", true}}}};
  const auto status = parseRestartStatusResponse(200, ok);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->isInProgress());
  EXPECT_EQ(status->phase, "3");
  EXPECT_EQ(status->elapsedSeconds, 151);
  EXPECT_FALSE(status->errorCode);
  EXPECT_FALSE(status->retryAfterSeconds);
  // The same body that was just accepted is refused because of its status code. The next two keep
  // the 200 and break the envelope: data that is no object, then a missing status.
  EXPECT_FALSE(parseRestartStatusResponse(500, ok));
  EXPECT_FALSE(parseRestartStatusResponse(200, json{{"status", "success"}, {"data", "x"}}));
  EXPECT_FALSE(parseRestartStatusResponse(200, json{{"data", ok["data"]}}));
  EXPECT_EQ(RestartStatus::fromJson(json::object()).state, "");
  // Too large for a double, so there is no finite number to convert. Below, digits followed by
  // letters are refused as a whole and not read as 12.
  EXPECT_FALSE(restartIntOrNull(json("1e999")));
  EXPECT_FALSE(restartIntOrNull(json("12abc")));
  // 2^63 is past the last whole number that fits; -2^63 is the first.
  EXPECT_FALSE(restartIntOrNull(json(9223372036854775808.0)));
  // The same value as an unsigned integer and then as text, so every form meets the limit. A plain
  // cast of the unsigned form to int64_t would turn it negative.
  EXPECT_FALSE(restartIntOrNull(json(9223372036854775808u)));
  EXPECT_FALSE(restartIntOrNull(json("9223372036854775808")));
  EXPECT_EQ(restartIntOrNull(json(-9223372036854775808.0)), std::numeric_limits<int64_t>::min());
}

TEST(RestartParse, CooldownSecondsAndTheirCountdownText) {
  // A value wrapped in a list is read from its element, and the text "12.9" is cut to 12. An empty
  // list gives nothing.
  const json listed = {{"retry_after_seconds", json::array({"12.9"})}};
  EXPECT_EQ(parseRetryAfterSeconds(&listed, std::nullopt), 12);
  const json empty = {{"retry_after_seconds", json::array()}};
  EXPECT_EQ(parseRetryAfterSeconds(&empty, std::nullopt), std::nullopt);
  // false is not taken as zero seconds; it is skipped and the header is read, with its spaces
  // trimmed.
  const json boolean = {{"retry_after_seconds", false}};
  EXPECT_EQ(parseRetryAfterSeconds(&boolean, " 45 "), 45);
  // Common number parsers accept "inf", so it has to be refused explicitly or it would reach the
  // conversion to whole seconds.
  EXPECT_EQ(parseRetryAfterSeconds(nullptr, "inf"), std::nullopt);
  // Below an hour the text is mm:ss. From 3600 on the hours come first without padding: 3725 is 1
  // h, 2 min and 5 s. Hours are not carried into days, so 90000 gives 25:00:00, and negative
  // values show zero.
  for (const auto& [seconds, text] :
       std::vector<std::pair<int64_t, std::string>>{{-3, "00:00"},
                                                    {0, "00:00"},
                                                    {59, "00:59"},
                                                    {75, "01:15"},
                                                    {3600, "1:00:00"},
                                                    {3725, "1:02:05"},
                                                    {90000, "25:00:00"}})
    EXPECT_EQ(formatChangeIpCountdown(seconds), text) << seconds;
}

class RestartCallsTest : public SessionTest {
 protected:
  RestartCallsTest() {
    // The two tokens differ, so the bearer of a request tells whether it was sent before or after
    // the refresh.
    access = token("acc-1", "s1");
    renewed = token("acc-1", "s2", 7200);
    signIn(access, "refresh-1");
  }
  std::string access, renewed;
};

TEST_F(RestartCallsTest, TheStartIsOnePostWithTheIdAsOneEncodedSegmentAndNoBody) {
  backend->on("POST", "/services/{id}/restart", FakeResponse::success({}));
  // The id holds a slash and a space. Left unencoded, the slash would split it into two path
  // segments and the request would miss the route.
  const auto result = await(ServerRestartApi::restartService("a/b c"));
  EXPECT_EQ(result.outcome, O::accepted);
  const auto sent = backend->requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_NE(sent[0].rawPath.find("/services/a%2Fb%20c/restart"), std::string::npos)
      << sent[0].rawPath;
  // The raw path shows the encoding as sent, and this shows that it decodes back to the same id.
  EXPECT_EQ(sent[0].pathParam("id"), "a/b c");
  EXPECT_TRUE(sent[0].body.empty());
  EXPECT_EQ(sent[0].bearer(), access);
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

TEST_F(RestartCallsTest, A401RefreshesOnceAndSendsOnceMoreAndA401OnTheRepeatIsFinal) {
  backend->on("POST", "/refresh-token", FakeResponse::success({{"access_token", renewed}}));
  const std::string fresh = renewed;
  // Accepts only the renewed token, so the call can succeed only if the repeat carries the token
  // from the refresh. That makes two restart requests and one refresh.
  backend->on("POST", "/services/{id}/restart", [fresh](const FakeRequest& r) {
    if (r.bearer() != fresh) return FakeResponse::refusal(401, "expired");
    return FakeResponse::success({});
  });
  EXPECT_EQ(await(ServerRestartApi::restartService("7")).outcome, O::accepted);
  EXPECT_EQ(backend->requests("POST", "/services/7/restart").size(), 2u);
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);

  // Now even the repeat is refused. The counts stay at two and one, so a lasting 401 cannot lead
  // to an endless loop of refreshes.
  backend->on("POST", "/services/{id}/restart", FakeResponse::refusal(401, "expired"));
  backend->clearRequests();
  EXPECT_EQ(await(ServerRestartApi::restartService("7")).outcome, O::unavailable);
  EXPECT_EQ(backend->requests("POST", "/services/7/restart").size(), 2u);
  EXPECT_EQ(backend->requests("/refresh-token").size(), 1u);
}

TEST_F(RestartCallsTest, RefusalsRaisedAsHttpErrorsKeepTheirBodyAndRetryAfterHeader) {
  // The 0 in the body is unusable and the 30 comes from the header, so this passes only if the
  // error path hands both on to the parser.
  backend->on("POST", "/services/{id}/restart",
              FakeResponse::json(429, {{"retry_after_seconds", 0}}).header("Retry-After", "30"));
  EXPECT_EQ(await(ServerRestartApi::restartService("7")), (RestartStartResult{O::tooSoon, 30}));
  backend->on("POST", "/services/{id}/restart",
              FakeResponse::refusal(409, "busy", "vpn_restart_in_progress"));
  EXPECT_EQ(await(ServerRestartApi::restartService("7")).outcome, O::alreadyRunning);
}

TEST_F(RestartCallsTest, NoAnswerIsUnreachableAndAnEmptyIdSendsNothing) {
  backend->on("POST", "/services/{id}/restart", FakeResponse::closeEarly());
  backend->setBaseDown(1, true);
  // Without an answer there is no status to parse, which is reported apart from unavailable, the
  // outcome of a reply that cannot be used.
  EXPECT_EQ(await(ServerRestartApi::restartService("7")).outcome, O::unreachable);
  // Clears the attempts made above, so the zero at the end speaks for the two calls with an empty
  // id.
  backend->clearRequests();
  EXPECT_EQ(await(ServerRestartApi::restartService("")).outcome, O::unavailable);
  EXPECT_FALSE(await(ServerRestartApi::getRestartStatus("")));
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(RestartCallsTest, TheStatusReadsTheRunningRestartAndNothingOnFailures) {
  backend->on("GET", "/services/{id}/restart",
              FakeResponse::success({{"state", "in_progress"}, {"elapsed_seconds", 12}}));
  const auto status = await(ServerRestartApi::getRestartStatus("a/b"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->elapsedSeconds, 12);
  // A server error gives the same empty result as an empty id, so a caller cannot tell from it why
  // the status is missing.
  backend->on("GET", "/services/{id}/restart", FakeResponse::refusal(500, "down"));
  EXPECT_FALSE(await(ServerRestartApi::getRestartStatus("a/b")));
}

}  // namespace
}  // namespace quelvo::testing
