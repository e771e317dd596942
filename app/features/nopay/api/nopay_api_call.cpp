// The call engine of the trial's API client: headers, the retry loop of one call, the base
// fail-over of one round trip and the remembered base.
#include <algorithm>
#include <exception>

#include "features/nopay/api/nopay_api.h"
#include "features/nopay/state/nopay_clock.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"

namespace quelvo {

namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

constexpr Logger kNopayApiCallLog("nopay");
// A race winner is reused for ten minutes before the bases are raced again.
constexpr seconds kNopayRememberedLife{600};
constexpr seconds kNopayStoreHeadersWait{2};
constexpr seconds kNopayRateLimitCap{60};
constexpr seconds kNopayBusyWaitCap{2};
constexpr int kNopayBusyWaits = 3;
// Half a second of the budget is held back from a busy wait so that the next try still has time to
// run.
constexpr microseconds kNopayBusyReserve{500000};

// Rounds down to whole milliseconds but never below one: 400 microseconds left become 1 ms, not a
// zero time-out.
Duration nopayCallMs(microseconds us) {
  return std::max(Duration(1), std::chrono::duration_cast<Duration>(us));
}

}  // namespace

// Static and given the flag's value, so it can be called when the client no longer exists. Use it
// after each wait that is followed by a use of members.
void NopayApi::stillThere(bool alive) {
  if (!alive) throw NopayError(NopayErrorCode::network);
}

// Retry 0 waits 2 s and retry 2 waits 8 s; retry 5 would give 64 s and is cut to 60. A server wait
// of 30 s replaces a shorter step, one of 1 s is ignored, and one of 300 s becomes 60.
Duration NopayApi::rateLimitBackoff(int retry, std::optional<std::chrono::seconds> serverWait) {
  const int n = std::clamp(retry, 0, 5);
  seconds wait = std::min(seconds(int64_t{1} << (n + 1)), kNopayRateLimitCap);
  if (serverWait && *serverWait > wait) wait = *serverWait;
  return std::min(wait, kNopayRateLimitCap);
}

Duration NopayApi::busyWait(std::optional<std::chrono::seconds> serverWait) {
  // Bounded in seconds first: the server's value may not fit milliseconds.
  return std::min(serverWait.value_or(kNopayBusyWaitCap), kNopayBusyWaitCap);
}

// The order decides who wins: store headers may replace the general ones set before them, while
// the trial, account and device key headers are written later and replace a store header of the
// same name.
Task<std::map<std::string, std::string>> NopayApi::_headers(NopayHeaderSet set) {
  const auto alive = alive_;
  std::map<std::string, std::string> h;
  h["Accept"] = "application/json";
  h["X-Client-Platform"] = std::string(kClientPlatform);
  if (!info_.version.empty()) h["X-Client-Version"] = info_.version;
  if (!info_.install.empty()) h["X-Client-Install"] = info_.install;
  if (!info_.lang.empty()) h["Accept-Language"] = info_.lang;
  if (set.store && info_.storeHeaders) {
    try {
      Task<std::map<std::string, std::string>> asking = info_.storeHeaders();
      // The store headers are an extra: after 2 s without them, or on a failure, the call goes on
      // without them.
      Task<std::optional<std::map<std::string, std::string>>> bounded =
          withTimeout(std::move(asking), kNopayStoreHeadersWait);
      const auto store = co_await bounded;
      if (store) {
        for (const auto& [k, v] : *store) h[k] = v;
      }
    } catch (const std::exception&) {
      kNopayApiCallLog.debug("store headers unavailable");
    }
    stillThere(*alive);
  }
  if (set.trial != NopayPresence::off) {
    const auto credentials = credentials_ ? credentials_() : std::nullopt;
    if (credentials) {
      h["X-Nopay-Trial"] = credentials->headerValue();
    } else if (set.trial == NopayPresence::required) {
      // Fails before any request is made when the endpoint needs a trial and there is none.
      throw NopayError(NopayErrorCode::unauthorized);
    }
  }
  if (set.auth) {
    const auto token = accessToken_ ? accessToken_() : MyAPI::nopayAccessToken();
    // A missing or empty token only leaves the header out; the request is still sent.
    if (token && !token->empty()) h["Authorization"] = "Bearer " + *token;
  }
  if (set.identity) h["X-Nopay-Device-Key"] = set.identity->deviceKey;
  co_return h;
}

// Repeats round trips until one succeeds or its error may not be retried. Base switches happen
// inside _roundTrip; this loop deals with rate limits, busy answers and server errors, each with
// its own counter. The headers are built once and reused for every try.
Task<NopayJson> NopayApi::_call(std::map<std::string, std::string> headers, std::string method,
                                std::string path, Duration attemptTimeout,
                                NopayCallOptions options) {
  const auto alive = alive_;
  const microseconds start = clock_.monotonic();
  int rateRetries = 0;
  int busyWaits = 0;
  bool serverRetryUsed = false;
  bool resent = false;
  NopayHttpRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.query = std::move(options.query);
  request.headers = std::move(headers);
  request.body = std::move(options.body);
  // Time left of the whole call, which can be zero or negative; nothing means that no budget was
  // set.
  const auto timeLeft = [&]() -> std::optional<microseconds> {
    if (!options.budget) return std::nullopt;
    return microseconds(*options.budget) - (clock_.monotonic() - start);
  };
  for (;;) {
    // The error is carried out of the handler because a coroutine cannot co_await inside a catch
    // block, and the retry has to sleep.
    std::optional<NopayError> error;
    try {
      Task<NopayRoundTrip> trip =
          _roundTrip(request, attemptTimeout, timeLeft(), options.repeatWindow, options.addVia);
      NopayRoundTrip answer = co_await trip;
      stillThere(*alive);
      // Stays set for the rest of the call, so a busy answer on a later try still counts as
      // following a resend.
      if (answer.resent) resent = true;
      const NopayHttpResponse& r = answer.response;
      if (r.isSuccessEnvelope()) {
        // A success without data becomes an empty object, and the reader decides whether that is
        // enough.
        NopayJson result = r.data().value_or(NopayJson::object());
        observeTime(result, answer.rtt);
        co_return result;
      }
      const NopayJson* body = r.json();
      const bool hasCode =
          body != nullptr && body->is_object() && !nopayMember(*body, "error_code").is_null();
      // A 2xx answer that is neither a success envelope nor names an error code cannot be
      // interpreted. One with a code is treated as that error, whatever its status.
      if (r.status >= 200 && r.status <= 299 && !hasCode) {
        throw NopayError(NopayErrorCode::badResponse, r.status);
      }
      throw NopayError::fromResponse(body != nullptr ? *body : NopayJson(), r.headers, r.status);
    } catch (const NopayError& e) {
      error = e;
    }
    // The round trip may have failed because the client went, and the code below uses its members.
    stillThere(*alive);
    const auto left = timeLeft();
    Duration wait{0};
    if (error->code() == NopayErrorCode::rateLimited && rateRetries < options.maxRateLimitRetries) {
      wait = rateLimitBackoff(rateRetries, error->retryAfter());
      // Waits only if more than a second would remain afterwards: a 2 s wait needs over 3 s left,
      // otherwise the rate-limit error is thrown at once.
      if (left && microseconds(wait) + seconds(1) >= *left) throw *error;
      ++rateRetries;
    } else if (error->code() == NopayErrorCode::busy && options.waitBusyAfterResend && resent &&
               busyWaits < kNopayBusyWaits) {
      // At most three such waits. With 1.5 s left, a 2 s wait is shortened to 1 s to keep the
      // reserve; with half a second or less the busy error is thrown.
      wait = busyWait(error->retryAfter());
      if (left) {
        if (*left <= kNopayBusyReserve) throw *error;
        wait = std::min(wait, std::chrono::duration_cast<Duration>(*left - kNopayBusyReserve));
      }
      ++busyWaits;
    } else if (error->code() == NopayErrorCode::serverError && options.retryServerError &&
               !serverRetryUsed) {
      // The single retry pauses for 1 s, so more than 2 s must be left for the new try to have
      // over a second.
      if (left && *left <= seconds(2)) throw *error;
      wait = seconds(1);
      serverRetryUsed = true;
    } else {
      // Time-outs and network failures end here as well, since _roundTrip has already tried the
      // other bases it may use.
      throw *error;
    }
    kNopayApiCallLog.debug("{} {} retry in {} ms ({})", request.method, request.path, wait.count(),
                           nopayWire(error->code()));
    Task<void> waiting = sleep_(wait);
    co_await waiting;
    stillThere(*alive);
  }
}

// Sends to one base and moves to another only when the transport fails; an HTTP answer of whatever
// status ends the round trip. The budget is what remains of the call, and choosing a base is paid
// from it.
Task<NopayRoundTrip> NopayApi::_roundTrip(NopayHttpRequest request, Duration attemptTimeout,
                                          std::optional<microseconds> budget,
                                          std::optional<Duration> repeatWindow, bool addVia) {
  const auto alive = alive_;
  const microseconds start = clock_.monotonic();
  Task<NopayBase> choosing = _chooseBase();
  NopayBase base = co_await choosing;
  stillThere(*alive);
  std::set<std::string> failed;
  int switches = 0;
  const int allowed = repeatWindow ? 2 : 1;
  for (;;) {
    Duration timeout = attemptTimeout;
    if (budget) {
      const microseconds left = *budget - (clock_.monotonic() - start);
      if (left <= microseconds(0)) throw NopayError(NopayErrorCode::timeout);
      if (left < microseconds(timeout)) timeout = nopayCallMs(left);
    }
    // Sending consumes the copy; the original is kept for the next base, which needs its own
    // address, time-out and via header.
    NopayHttpRequest attempt = request;
    attempt.baseUrl = base.url;
    attempt.timeout = timeout;
    const std::string via(nopayWire(base.via));
    if (addVia) attempt.headers["X-Nopay-Api-Via"] = via;
    std::optional<NopayTransportException> failure;
    // Taken afresh for each attempt, so the round-trip time used for the clock leaves out base
    // races and failed attempts.
    const MonoTime handed = scheduler().now();
    try {
      Task<NopayHttpResponse> sending = transport_->send(std::move(attempt));
      NopayHttpResponse response = co_await sending;
      const auto rtt = std::chrono::duration_cast<microseconds>(scheduler().now() - handed);
      kNopayApiCallLog.debug("{} {} via {}: {}", request.method, request.path, via,
                             response.status);
      co_return NopayRoundTrip{switches > 0, std::move(response), rtt};
    } catch (const NopayTransportException& e) {
      failure = e;
    }
    stillThere(*alive);
    kNopayApiCallLog.debug("{} {} via {}: {}", request.method, request.path, via,
                           nopayWire(failure->kind()));
    failed.insert(base.url);
    // Forgotten so that the next call races again instead of starting with the base that just
    // failed.
    if (remembered_ == base) remembered_.reset();
    // A pin failure ends the call: no other base is tried.
    if (failure->kind() == NopayTransportKind::pin) {
      throw NopayError(NopayErrorCode::doorPinMismatch);
    }
    const NopayErrorCode code = failure->kind() == NopayTransportKind::timeout
                                    ? NopayErrorCode::timeout
                                    : NopayErrorCode::network;
    if (switches >= allowed) throw NopayError(code);
    if (budget) {
      const microseconds left = *budget - (clock_.monotonic() - start);
      // A switch needs the repeat window, or 5 s without one, plus one second. With a 1 s window
      // and 2 s left the call gives up; with 3 s it goes on. Calls without a budget skip this
      // test.
      if (microseconds(repeatWindow.value_or(seconds(5))) + seconds(1) >= left) {
        throw NopayError(code);
      }
    }
    Task<NopayRaceResult> racing = _raceExcluding(failed);
    const NopayRaceResult race = co_await racing;
    stillThere(*alive);
    // Also the outcome when every candidate has failed already; the last transport failure is what
    // the caller sees.
    if (!race.winner) throw NopayError(code);
    base = *race.winner;
    ++switches;
  }
}

Task<NopayBase> NopayApi::_chooseBase() {
  // The age counts from the race that found the base, so using it does not prolong its life.
  if (remembered_ && clock_.monotonic() - rememberedAt_ < kNopayRememberedLife) {
    co_return *remembered_;
  }
  Task<NopayRaceResult> racing = _raceExcluding({});
  const NopayRaceResult race = co_await racing;
  if (race.winner) co_return *race.winner;
  // The empty check matters because all_of is true for no elements: without candidates the failure
  // is network, not timeout.
  const bool allTimedOut =
      !race.attempts.empty() && std::all_of(race.attempts.begin(), race.attempts.end(),
                                            [](const auto& a) { return a.errCode == "timeout"; });
  throw NopayError(allTimedOut ? NopayErrorCode::timeout : NopayErrorCode::network);
}

Task<NopayRaceResult> NopayApi::_raceExcluding(std::set<std::string> urls) {
  std::vector<NopayBase> bases;
  for (auto& b : endpoints_.candidates()) {
    if (!urls.contains(b.url)) bases.push_back(std::move(b));
  }
  const auto alive = alive_;
  Task<NopayRaceResult> racing = race_.run(std::move(bases));
  NopayRaceResult result = co_await racing;
  // The race runs on without the client, so the winner is stored only if the client still exists;
  // the result is returned either way.
  if (result.winner && *alive) {
    remembered_ = result.winner;
    rememberedAt_ = clock_.monotonic();
  }
  co_return result;
}

Task<NopayRaceResult> NopayApi::raceBases() { return _raceExcluding({}); }

void NopayApi::observeTime(const NopayJson& result, microseconds rtt) {
  const NopayJson* text = &nopayMember(result, "server_now");
  // Answers that carry a trial status may hold the time inside it, so that is the second place to
  // look. Without a text in either, the clock is left as it is.
  if (!text->is_string()) text = &nopayMember(nopayMember(result, "status"), "server_now");
  if (!text->is_string()) return;
  try {
    const auto at = jTime(NopayJson{{"t", *text}}, "t");
    if (at) clock_.observe(rtt, *at);
  } catch (const std::exception&) {
    // Not a time: ignored.
  }
}

// The headers are complete before _call starts its clock, so waiting for the store headers does
// not use up the call's budget.
Task<NopayJson> NopayApi::_send(NopayHeaderSet set, std::string method, std::string path,
                                Duration attemptTimeout, NopayCallOptions options) {
  Task<std::map<std::string, std::string>> heading = _headers(set);
  auto headers = co_await heading;
  Task<NopayJson> calling = _call(std::move(headers), std::move(method), std::move(path),
                                  attemptTimeout, std::move(options));
  co_return co_await calling;
}

}  // namespace quelvo
