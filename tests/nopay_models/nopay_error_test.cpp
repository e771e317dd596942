/*
 * Runs server answers through NopayError::fromResponse and checks the code, the wait as received
 * and the wait to act on. Around that, tables pin down which advice each listed code gives and
 * when a refused switch counts as too soon. The rows are independent of each other, and each
 * failure prints its body, code or error text so the row can be found.
 */
#include "features/nopay/models/nopay_error.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using nlohmann::json;
using std::chrono::seconds;

TEST(NopayError, WireCodesSkipTheClientSideOnes) {
  EXPECT_EQ(nopayErrorCodeFromWire("busy"), NopayErrorCode::busy);
  EXPECT_EQ(nopayErrorCodeFromWire("switch_limit"), NopayErrorCode::switchLimit);
  for (const char* name :
       {"network", "timeout", "door_pin_mismatch", "bad_response", "unknown", "BUSY", "nope"}) {
    // Names such as "network" belong to codes raised on the device, so a server that sends one
    // gets unknown. The match is case-sensitive, which is why "BUSY" fails although "busy" is a
    // code.
    EXPECT_EQ(nopayErrorCodeFromWire(name), NopayErrorCode::unknown) << name;
  }
  EXPECT_EQ(nopayErrorCodeFromWire(std::nullopt), NopayErrorCode::unknown);
  int clientSide = 0;
  // Each true adds one, so the sum is the number of client-side codes in the name table. Adding
  // such a code there means changing the 5 as well.
  for (const auto& [code, name] : NopayWire<NopayErrorCode>::kNames)
    clientSide += isClientSide(code);
  EXPECT_EQ(clientSide, 5);
}

TEST(NopayError, EveryCodeHasItsAdvice) {
  struct Case {
    NopayErrorCode code;
    NopayErrorAction action;
  } cases[] = {
      {NopayErrorCode::offerStale, NopayErrorAction::refreshOfferAndRetry},
      {NopayErrorCode::unauthorized, NopayErrorAction::forgetTrial},
      {NopayErrorCode::minBuild, NopayErrorAction::hideCard},
      {NopayErrorCode::hasService, NopayErrorAction::stopForExistingService},
      {NopayErrorCode::expired, NopayErrorAction::fetchStatus},
      {NopayErrorCode::leaseLapsed, NopayErrorAction::reconnectInBudget},
      {NopayErrorCode::candidateUnavailable, NopayErrorAction::nextCandidate},
      {NopayErrorCode::serverError, NopayErrorAction::retryOnceThenFail},
      {NopayErrorCode::timeout, NopayErrorAction::showOffline},
      {NopayErrorCode::doorPinMismatch, NopayErrorAction::rejectDoor},
      {NopayErrorCode::badResponse, NopayErrorAction::showCannotConnect},
  };
  for (const auto& c : cases) EXPECT_EQ(nopayErrorAction(c.code), c.action) << nopayWire(c.code);
}

struct ResponseCase {
  const char* body;
  NopayHeaders headers;
  int status;
  NopayErrorCode code;
  // The number exactly as received, even if negative or too large; retryAfter below is the
  // duration derived from it, empty when there is nothing usable.
  std::optional<int64_t> wait;
  std::optional<seconds> retryAfter;
};

TEST(NopayError, FromResponse) {
  // A server code in the body beats the status, so "used" with 500 stays used; without a valid one
  // the status decides, as 401 gives unauthorized and 404 unknown. The wait comes from the top of
  // the body, then from data, then from the retry-after header: 2 beats 9, and 1 beats 7. A
  // missing, negative or uncountable wait becomes 60 s for busy but stays empty for rate_limited.
  // The last row's 9223372036854 s is accepted; it still fits a signed 64-bit count of
  // microseconds.
  const ResponseCase cases[] = {
      {R"({"error_code": "network"})", {}, 503, NopayErrorCode::serverError, {}, {}},
      {R"({"error_code": "busy"})", {}, 409, NopayErrorCode::busy, {}, seconds(60)},
      {R"({"error_code": "busy", "retry_after_seconds": 3})",
       {},
       409,
       NopayErrorCode::busy,
       3,
       seconds(3)},
      {R"({"error_code": "busy", "retry_after_seconds": -4})",
       {},
       409,
       NopayErrorCode::busy,
       -4,
       seconds(60)},
      {R"({"error_code": "rate_limited", "retry_after_seconds": -4})",
       {},
       429,
       NopayErrorCode::rateLimited,
       -4,
       {}},
      {R"({"data": {"retry_after_seconds": 9}})",
       {},
       429,
       NopayErrorCode::rateLimited,
       9,
       seconds(9)},
      {R"({"retry_after_seconds": 2, "data": {"retry_after_seconds": 9}})",
       {},
       429,
       NopayErrorCode::rateLimited,
       2,
       seconds(2)},
      {"not json", {{"retry-after", "7"}}, 429, NopayErrorCode::rateLimited, 7, seconds(7)},
      {"null",
       {{"retry-after", "Wed, 21 Oct 2026 07:28:00 GMT"}},
       429,
       NopayErrorCode::rateLimited,
       {},
       {}},
      {R"({"retry_after_seconds": 1})",
       {{"retry-after", "7"}},
       429,
       NopayErrorCode::rateLimited,
       1,
       seconds(1)},
      {"null", {}, 502, NopayErrorCode::serverError, {}, {}},
      {"{}", {}, 401, NopayErrorCode::unauthorized, {}, {}},
      {"{}", {}, 426, NopayErrorCode::contractMismatch, {}, {}},
      {"{}", {}, 404, NopayErrorCode::unknown, {}, {}},
      {R"({"error_code": "used"})", {}, 500, NopayErrorCode::used, {}, {}},
      // A wait no clock can count reads like a negative one.
      {R"({"status":"fail","error_code":"busy","retry_after_seconds":9223372036854775807})",
       {},
       409,
       NopayErrorCode::busy,
       9223372036854775807,
       seconds(60)},
      {"null",
       {{"retry-after", "999999999999999999"}},
       429,
       NopayErrorCode::rateLimited,
       999999999999999999,
       {}},
      {R"({"error_code": "rate_limited", "retry_after_seconds": 9223372036854})",
       {},
       429,
       NopayErrorCode::rateLimited,
       9223372036854,
       seconds(9223372036854)},
  };
  for (const auto& c : cases) {
    // With exceptions off, parse returns a discarded value for text like "not json" instead of
    // throwing.
    const json body = json::parse(c.body, nullptr, false);
    // A discarded body is passed on as null, so only headers and status are left to decide the
    // error.
    const NopayError e =
        NopayError::fromResponse(body.is_discarded() ? json() : body, c.headers, c.status);
    EXPECT_EQ(e.code(), c.code) << c.body;
    EXPECT_EQ(e.httpStatus(), c.status) << c.body;
    EXPECT_EQ(e.retryAfterSeconds(), c.wait) << c.body;
    EXPECT_EQ(e.retryAfter(), c.retryAfter) << c.body;
  }
}

TEST(NopayError, KeepsTheServerTextsAndTheDataDetail) {
  // The detail is nested under data, while the message and the account hints sit at the top level.
  const NopayError e = NopayError::fromResponse(
      json::parse(R"({"error_code": "unauthorized", "message": "who?", "account_hint": "a***@b",
        "account_hint_kind": "email", "data": {"detail": "other_account"}})"),
      {}, 401);
  EXPECT_EQ(e.detail(), "other_account");
  EXPECT_EQ(e.message(), "who?");
  EXPECT_EQ(e.accountHint(), "a***@b");
  EXPECT_EQ(e.accountHintKind(), "email");
  // The text joins code, status and detail; the next case has neither of the last two, and they
  // are left out without a gap.
  EXPECT_EQ(e.toString(), "NopayError(unauthorized 401 other_account)");
  EXPECT_EQ(NopayError(NopayErrorCode::timeout).toString(), "NopayError(timeout)");
}

TEST(NopayError, SwitchTooSoon) {
  // Three things count as too soon: the codes rateLimited and busy, a 429 status (wrongState), or
  // a wait (unknown, 400, 5 s). switchLimit and budget override them, staying false despite a 429
  // and a 5 s wait.
  struct Case {
    NopayError error;
    bool tooSoon;
  } cases[] = {
      {NopayError(NopayErrorCode::rateLimited), true},
      {NopayError(NopayErrorCode::busy, 409), true},
      {NopayError(NopayErrorCode::switchLimit, 429), false},
      {NopayError(NopayErrorCode::wrongState, 429), true},
      {NopayError(NopayErrorCode::unknown, 400, 5), true},
      {NopayError(NopayErrorCode::unknown, 400), false},
      {NopayError(NopayErrorCode::budget, 400, 5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.isSwitchTooSoon(), c.tooSoon) << c.error.what();
}

TEST(NopayError, TransportTextForm) {
  // what() returns a char pointer, so the STREQ form is needed to compare the characters and not
  // the addresses.
  EXPECT_STREQ(NopayTransportException(NopayTransportKind::other, "cancel").what(),
               "NopayTransportException(other cancel)");
  EXPECT_EQ(NopayTransportException(NopayTransportKind::pin).kind(), NopayTransportKind::pin);
}

}  // namespace
}  // namespace quelvo
