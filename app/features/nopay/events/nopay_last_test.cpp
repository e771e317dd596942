/*
 * Asks the backend for the account's last trial and turns the answer into a test cart, with the
 * outcome held in one process-wide state. fetch() passes its gates in order: enabled, signed in
 * with a non-empty key, a kept answer, the throttle. Only then does it send the request, and it
 * checks that the sign-in is still the same before it stores anything. parse() touches none of
 * that state.
 */
#include "features/nopay/events/nopay_last_test.h"

#include <exception>

#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "services/my_api/my_api.h"
#include "utils/ascii_shape.h"
#include "utils/process_instance.h"

namespace quelvo {

namespace {

constexpr Logger kNopayLastTestLog("nopay");
constexpr int64_t kNopayLastTestThrottleMs = 30000;

struct NopayLastTestState {
  bool enabled = true;
  std::optional<std::string> account;
  std::optional<NopayTestCart> cart;
  bool done = false;
  std::optional<int64_t> lastRequestMs;
};

}  // namespace

std::optional<std::string> nopayIsoCountry(const std::string& text) {
  const std::string code = upperAscii(trimAscii(text));
  if (!isUpperLetters(code, 2) || code == "ZZ" || code == "XX") return std::nullopt;
  return code;
}

NopayLastTest::Request& NopayLastTest::request() {
  static Request r = [] { return MyAPI::nopayLastTest(); };
  return r;
}

std::function<bool()>& NopayLastTest::signedIn() {
  static std::function<bool()> f = [] { return MyAPI::_accessToken().has_value(); };
  return f;
}

bool NopayLastTest::enabled() { return processInstance<NopayLastTestState>().enabled; }

void NopayLastTest::resetForTest() {
  processInstance<NopayLastTestState>() = {};
  request() = [] { return MyAPI::nopayLastTest(); };
  signedIn() = [] { return MyAPI::_accessToken().has_value(); };
}

std::optional<NopayTestCart> NopayLastTest::parse(const NopayJson& answer,
                                                  const std::string& accountKey, int64_t nowMs) {
  try {
    const auto exit = nopayIsoCountry(jString(answer, "exit_country").value_or(""));
    if (!exit) return std::nullopt;
    std::optional<std::string> entry;
    // An unusable entry country does not reject the answer: the cart then has no entry and pair is
    // false, even for route_mode "pair". An unusable exit country does reject it.
    if (jString(answer, "route_mode") == "pair") {
      entry = nopayIsoCountry(jString(answer, "entry_country").value_or(""));
    }
    NopayTestCart cart;
    cart.account = accountKey;
    cart.tab = "personal";
    cart.trialId = jInt(answer, "trial_id").value_or(0);
    const auto ended = jTime(answer, "ended_at");
    cart.savedAtMs =
        ended ? std::chrono::duration_cast<std::chrono::milliseconds>(ended->time_since_epoch())
                    .count()
              : nowMs;
    cart.exit = {*exit, "", ""};
    if (entry) cart.entry = NopayPlace{*entry, "", ""};
    cart.pair = entry.has_value();
    const NopayJson& direct = nopayMember(answer, "ru_direct");
    // The choice is stored under the entry's country, so without an entry it is dropped.
    if (direct.is_boolean() && entry) cart.direct = CarryoverDirect{*entry, direct.get<bool>()};
    if (const NopayJson& k = nopayMember(answer, "carryover"); k.is_object()) {
      cart.carryover = Carryover::fromJson(k);
    }
    return cart;
  } catch (const std::exception& e) {
    kNopayLastTestLog.debug("last trial not read: {}", e.what());
    return std::nullopt;
  }
}

Task<std::optional<NopayTestCart>> NopayLastTest::fetch(std::string accountKey, int64_t nowMs) {
  auto& s = processInstance<NopayLastTestState>();
  if (!s.enabled || !signedIn()() || accountKey.empty()) co_return std::nullopt;
  // Another account starts afresh.
  if (s.account != accountKey) s = NopayLastTestState{true, accountKey, std::nullopt, false, {}};
  // The sign-in the request goes out under: an answer for an earlier one is not this account's.
  const int64_t revision = MyAPI::accountRevision().value();
  if (s.done) co_return s.cart;
  // After a request at 100000 ms without a definite answer, a call at 129999 gets none and one at
  // 130000 asks again.
  if (s.lastRequestMs && nowMs - *s.lastRequestMs < kNopayLastTestThrottleMs) {
    co_return std::nullopt;
  }
  // Set before the wait, so a second call during the request is throttled instead of sending
  // another.
  s.lastRequestMs = nowMs;
  Answer answer;
  try {
    Task<Answer> asking = request()();
    answer = co_await asking;
  } catch (const std::exception& e) {
    kNopayLastTestLog.debug("last trial not asked: {}", e.what());
  }
  auto& after = processInstance<NopayLastTestState>();
  // An answer for an account that is no longer the one asked for is dropped.
  if (after.account != accountKey || MyAPI::accountRevision().value() != revision || !answer) {
    co_return std::nullopt;
  }
  const auto& body = answer->body;
  const int status = answer->status;
  // An account change does not turn the lookup on again, because enabled is tested before the
  // state is replaced.
  if (status == 404) {
    after.enabled = false;
    co_return std::nullopt;
  }
  if (status == 204) {
    after.done = true;
    after.cart.reset();
    co_return std::nullopt;
  }
  if (status == 200 && body) {
    // A body that parse() rejects still counts as definite: done is set with an empty cart, and
    // this account is not asked again while it stays the current one.
    after.cart = parse(*body, accountKey, nowMs);
    after.done = true;
    co_return after.cart;
  }
  // Other statuses leave done unset, so a call after the throttle asks again.
  co_return std::nullopt;
}

}  // namespace quelvo
