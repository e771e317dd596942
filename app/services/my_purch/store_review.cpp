/*
 * Keeps a small stored record of connection results and decides from it whether to ask for a store
 * rating. Connect results and heavy sessions first update the record through one serial chain,
 * then start an ask that reloads it, so the ask sees what was just counted. The ask goes from
 * local checks to the backend and then to the prompt, testing again after waits that the
 * connection and the home screen still fit. Apart from cancellation, failures on the way are
 * logged or dropped and do not reach the connect code.
 */
#include "services/my_purch/store_review.h"

#include <ctime>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "services/my_api/account_info_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/prefs/prefs.h"
#include "utils/clock_text.h"
#include "utils/process_instance.h"
#include "utils/tv_device.h"

namespace quelvo {

namespace {

constexpr Logger kStoreReviewLog("STORE REVIEW");

int64_t storeReviewMs(WallTime at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// An integer of at least 1, else none.
std::optional<int64_t> storeReviewPositive(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  // An unsigned value above INT64_MAX is clamped first; a plain cast would make it negative and
  // the check below would drop it.
  const int64_t value =
      it->is_number_unsigned()
          ? static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX))
          : it->get<int64_t>();
  if (value < 1) return std::nullopt;
  return value;
}

// Being signed out or getting an unsuccessful answer returns false, which _ask stores as a no. A
// timeout raises instead, so serverNo stays as it was and maybeAskAfterConnect logs the skip.
Task<bool> storeReviewAskServer() {
  if (!MyAPI::auth()) co_return false;
  AccountInfoArgs args;
  args.reviewPrompt = true;
  auto call = AccountInfoApi::getAccountInfo(std::move(args));
  auto answer = co_await withTimeout(std::move(call), StoreReview::kServerLimit);
  if (!answer) throw std::runtime_error("the backend did not answer within 8 s");
  co_return answer->isSuccess() && answer->value() && answer->value()->reviewPromptEligible;
}

}  // namespace

StoreReview::StoreReview() {
  prefs = [] { return Prefs::instance(); };
  clock = [] { return scheduler().wallNow(); };
  installChannel = [] { return InstallChannelService::current(); };
  storePlatform = [] { return StorePlatform::other; };
  tvMode = [] { return TvDevice::active(); };
  _askServer = storeReviewAskServer;
  // No platform plug-in offers a review prompt on this desktop.
  promptAvailable = [] { return readyTask(false); };
  // The co_return after the throw is never reached, but it makes this lambda a coroutine; without
  // it the body would be a plain function that returns no Task.
  requestPrompt = []() -> Task<void> {
    throw std::runtime_error("no review prompt on this platform");
    co_return;
  };
  _recordEvent = [](std::string name, TelemetryProps props) {
    return TrialOfferAnalytics::recordEvent(std::move(name), std::move(props));
  };
}

// Created on first use. The constructor is private, so the slot is filled with new here rather
// than through make_unique.
StoreReview& StoreReview::instance() {
  auto& slot = processSlot<StoreReview>();
  if (!slot) slot.reset(new StoreReview());
  return *slot;
}

void StoreReview::resetForTest() { processSlot<StoreReview>().reset(new StoreReview()); }

// The hook looks the instance up on each call instead of capturing it, so it still reaches the
// right object after resetForTest has replaced the slot.
void StoreReview::install() {
  myVpnConnectNeighbours().storeReviewAfterConnect.install(
      [](bool ok, std::function<bool()> isCurrent) {
        spawn(StoreReview::instance().afterConnect(std::move(isCurrent), ok), "store review");
      });
}

void StoreReview::setMoment(const void* owner, std::function<bool()> answer) {
  moment = std::move(answer);
  momentOwner = owner;
}

// Only the page that installed the answer can remove it. If page B calls setMoment before the old
// page A calls clearMoment, A's call does nothing and B's answer stays.
void StoreReview::clearMoment(const void* owner) {
  if (momentOwner != owner) return;
  moment = nullptr;
  momentOwner = nullptr;
}

// Each field is read on its own: a missing, mistyped or below-1 number becomes 0 or none without
// spoiling the others. Text that does not parse gives an empty state, the same as no text.
StoreReview::State StoreReview::_read(const std::optional<std::string>& text) {
  State state;
  if (!text) return state;
  try {
    const nlohmann::json value = parseJsonBounded(*text);
    if (!value.is_object()) return state;
    state.successes = storeReviewPositive(value, "successes").value_or(0);
    state.maxSessionBytes = storeReviewPositive(value, "max_session_bytes").value_or(0);
    state.firstSuccess = storeReviewPositive(value, "first_success");
    state.lastFailure = storeReviewPositive(value, "last_failure");
    state.lastRequest = storeReviewPositive(value, "last_request");
    state.serverNo = storeReviewPositive(value, "server_no");
    if (const auto days = value.find("days"); days != value.end() && days->is_array()) {
      for (const auto& day : *days) {
        if (day.is_string()) state.days.insert(day.get<std::string>());
      }
    }
  } catch (...) {
    // What was read so far stands.
  }
  return state;
}

// Unset times and a zero byte count are left out, and _read turns the missing keys back into none
// and 0, so a state survives the round trip.
std::string StoreReview::_write(const State& state) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["successes"] = state.successes;
  if (state.maxSessionBytes > 0) out["max_session_bytes"] = state.maxSessionBytes;
  if (state.firstSuccess) out["first_success"] = *state.firstSuccess;
  if (state.lastFailure) out["last_failure"] = *state.lastFailure;
  if (state.lastRequest) out["last_request"] = *state.lastRequest;
  if (state.serverNo) out["server_no"] = *state.serverNo;
  out["days"] = nlohmann::ordered_json::array();
  for (const auto& day : state.days) out["days"].push_back(day);
  return out.dump();
}

std::string StoreReview::_localDay(WallTime at) { return localClockText(at, "%Y-%m-%d"); }

bool StoreReview::_within(const std::optional<int64_t>& at, int64_t nowMs,
                          std::chrono::seconds span) {
  if (!at) return false;
  // The limit itself is outside the span: with kFailureQuiet, 3600 s, a failure 3,599,999 ms old
  // still blocks and one 3,600,000 ms old does not.
  return nowMs - *at < std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

// Returns the first reason not to ask, or none. A stored session of 20971520 bytes (20 MiB) or
// more waives the count, day and age tests, but not the three quiet periods below. Example without
// such a session: 5 successes on 2 days pass the first two tests, yet a first success 2 days ago
// gives "too_early", since kMinAge is 259200 s, or 3 days.
std::optional<std::string> StoreReview::_localBlocker(const State& state, int64_t nowMs) {
  if (state.maxSessionBytes < kHeavySessionBytes) {
    if (state.successes < kMinSuccesses) return "few_connections";
    if (state.days.size() < kMinDays) return "few_days";
    if (!state.firstSuccess || _within(state.firstSuccess, nowMs, kMinAge)) return "too_early";
  }
  if (_within(state.lastRequest, nowMs, kCooldown)) return "cooldown";
  if (_within(state.lastFailure, nowMs, kFailureQuiet)) return "recent_failure";
  if (_within(state.serverNo, nowMs, kServerNoQuiet)) return "server_no";
  return std::nullopt;
}

bool StoreReview::_storeBuild() const {
  if (tvMode()) return false;
  return storePlatform() == StorePlatform::play;
}

Task<StoreReview::State> StoreReview::_load() {
  Prefs* store = co_await prefs();
  co_return _read(store->getString(kStateKey));
}

// Reading, changing and writing form one step on chain_, so overlapping updates do not start from
// the same old text and lose each other's change. A failed save is logged and not raised, so
// callers carry on as if it had worked; only cancellation passes through.
Task<void> StoreReview::_update(std::function<void(State&, WallTime)> change) {
  std::function<Task<void>()> step = [this, change = std::move(change)]() -> Task<void> {
    Prefs* store = co_await prefs();
    State state = _read(store->getString(kStateKey));
    change(state, clock());
    const bool written = co_await store->setString(kStateKey, _write(state));
    if (!written) throw std::runtime_error("the preferences refused the write");
  };
  try {
    auto run = chain_.run<void>(std::move(step));
    co_await run;
  } catch (...) {
    rethrowIfCancelled();
    logLine(LogLevel::warn,
            "[STORE REVIEW] state not saved: " + describeCurrentException().logLine());
  }
}

Task<void> StoreReview::recordAttempt(bool ok) {
  return _update([ok](State& state, WallTime now) {
    const int64_t ms = storeReviewMs(now);
    if (!ok) {
      // A failure only starts the quiet period; the successes and days gathered so far are kept.
      state.lastFailure = ms;
      return;
    }
    ++state.successes;
    if (!state.firstSuccess) state.firstSuccess = ms;
    // The set holds a day once however many connections it had. Year-month-day text sorts by date,
    // so the trimming below drops the oldest days first: a sixth day pushes out the earliest of
    // five.
    state.days.insert(_localDay(now));
    while (state.days.size() > kDaysKept) state.days.erase(state.days.begin());
  });
}

Task<void> StoreReview::afterConnect(std::function<bool()> isCurrent, bool ok) {
  if (!enabled.on()) co_return;
  auto record = recordAttempt(ok);
  // The record has to be finished before the ask starts, because _ask loads the stored state again
  // and would otherwise miss this success.
  co_await record;
  if (!ok) co_return;
  auto ask = maybeAskAfterConnect(std::move(isCurrent));
  co_await ask;
}

Task<void> StoreReview::onSessionTraffic(int64_t bytes, std::function<bool()> isCurrent) {
  if (!enabled.on() || bytes < kHeavySessionBytes) co_return;
  auto update = _update([bytes](State& state, WallTime now) {
    // Raises the count to at least 1 instead of adding one, because afterConnect counts
    // connections itself: 0 becomes 1, while 4 stays 4.
    state.successes = std::max<int64_t>(state.successes, 1);
    if (!state.firstSuccess) state.firstSuccess = storeReviewMs(now);
    state.days.insert(_localDay(now));
    state.maxSessionBytes = std::max(state.maxSessionBytes, bytes);
  });
  co_await update;
  // The zero delay skips the usual 3 s wait, as the session has already been running.
  auto ask = maybeAskAfterConnect(std::move(isCurrent), Duration(0));
  co_await ask;
}

Task<void> StoreReview::maybeAskAfterConnect(std::function<bool()> isCurrent,
                                             std::optional<Duration> delay) {
  if (!enabled.on() || askedThisRun) co_return;
  try {
    auto ask = _ask(std::move(isCurrent), delay.value_or(kAskDelay));
    co_await ask;
  } catch (...) {
    rethrowIfCancelled();
    logLine(LogLevel::info, "[STORE REVIEW] skipped: " + describeCurrentException().logLine());
  }
}

// Control leaves at the first test that fails, with the cheap local tests ahead of the backend
// question. Exceptions, including a backend timeout, go up to maybeAskAfterConnect.
Task<void> StoreReview::_ask(std::function<bool()> isCurrent, Duration delay) {
  if (!_storeBuild()) co_return;
  if (delay.count() > 0) co_await sleep(delay);
  // Tested only after the sleep, since the connection may have ended or the home page may have
  // gone during it. With no moment installed the answer is no.
  if (!isCurrent() || !_momentSays()) co_return;
  auto loading = _load();
  const State state = co_await loading;
  if (_localBlocker(state, storeReviewMs(clock()))) co_return;
  // Set before the question is sent, so a no, a timeout or a missing prompt also ends the asking
  // for this run. A local blocker returns earlier and leaves later connections free to try.
  askedThisRun = true;
  auto question = _askServer();
  const bool yes = co_await question;
  if (!yes) {
    auto no = _update([](State& s, WallTime now) { s.serverNo = storeReviewMs(now); });
    co_await no;
    co_return;
  }
  // The backend may take seconds to answer, so both conditions are tested again before anything is
  // shown. Leaving here stores no request time, so no cooldown starts.
  if (!isCurrent() || !_momentSays()) co_return;
  auto availability = promptAvailable();
  if (!co_await availability) {
    auto event = _recordRequested("unavailable");
    co_await event;
    co_return;
  }
  // Stored before the prompt is requested, so the cooldown of 10368000 s (120 days) also holds
  // when the request fails. The "unavailable" path above does not store it.
  auto mark = _update([](State& s, WallTime now) { s.lastRequest = storeReviewMs(now); });
  co_await mark;
  std::string result = "requested";
  try {
    auto request = requestPrompt();
    co_await request;
  } catch (...) {
    rethrowIfCancelled();
    result = "error";
    logLine(LogLevel::warn,
            "[STORE REVIEW] request failed: " + describeCurrentException().logLine());
  }
  auto event = _recordRequested(result);
  co_await event;
}

Task<void> StoreReview::_recordRequested(std::string result) {
  try {
    // Loaded afresh, so the event carries the counts as stored now, not the copy _ask took before
    // its question.
    auto loading = _load();
    const State state = co_await loading;
    auto channelRead = installChannel();
    const InstallChannel channel = co_await channelRead;
    auto event = _recordEvent("store_review_requested", _props(result, state, channel));
    co_await event;
  } catch (...) {
    rethrowIfCancelled();
    // A lost event changes nothing.
  }
}

TelemetryProps StoreReview::_props(const std::string& result, const State& state,
                                   InstallChannel channel) {
  TelemetryProps props = TelemetryProps::object();
  props["result"] = result;
  props["channel"] = std::string(installChannelName(channel));
  props["connections"] = state.successes;
  props["connection_days"] = state.days.size();
  if (state.maxSessionBytes > 0) props["max_session_bytes"] = state.maxSessionBytes;
  return props;
}

}  // namespace quelvo
