/*
 * Layers a two-stage trial over a simpler trial fake: the routes keep their own state machine and
 * rewrite the status the underlying fake produces. A session goes from "started" through
 * "connecting" and "active" to "ended", and its time runs from the first connect. No timer ends
 * it; expiry is applied when a start or session request arrives. A bonus granted during the first
 * session raises its limit, while one granted after the end opens a second session on the next
 * connect.
 */
#include "fakes/nopay_ladder_routes.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/iso_time.h"
#include "fakes/nopay_routes.h"

namespace quelvo::fakes {

using json = nlohmann::json;

// Shared by the route handlers and the ladder object, guarded by mu. Its methods do not lock, so
// callers must already hold the mutex, which is not recursive.
struct FakeNopayLadder::State {
  FakeNopayBackend* trial = nullptr;
  FakeNopayLadderOptions options;
  std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
  mutable std::mutex mu;
  std::string state = "none";
  int64_t sessionNo = 1;
  int64_t startedS = 0;
  int64_t connectedAtMs = 0;
  int64_t endedAtMs = 0;
  bool granted = false;
  // Granted after the end, stage 2 not connected yet.
  bool stage2Pending = false;
  std::string endReason;
  bool endedUnseen = false;
  int64_t switches = 0;

  // The countdown runs on this clock alone, while wallMs() only stamps the times that are
  // reported. A test that supplies its own clocks should advance both together, or the reported
  // expiry drifts from the remaining time.
  int64_t nowS() const {
    const auto& o = trial->options();
    if (o.nowS) return o.nowS();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - made)
        .count();
  }
  int64_t wallMs() const {
    const auto& o = trial->options();
    if (o.wallMs) return o.wallMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  bool running() const { return state == "connecting" || state == "active"; }
  // What this session allows: stage 1 (the cap once granted) in the first, the rest in the next.
  int64_t allowedS() const {
    // With stage1S 600 and capS 1800, the first session allows 600 seconds, or 1800 once granted,
    // and the second allows the remaining 1200.
    if (sessionNo >= 2) return std::max<int64_t>(0, options.capS - options.stage1S);
    return granted ? options.capS : options.stage1S;
  }
  int64_t remainingS() const {
    if (!running()) return 0;
    // Computed from the current limit on each call, so a grant in a running session lengthens it
    // at once: 500 seconds into a 600-second stage, a grant up to 1800 leaves 1300.
    return std::max<int64_t>(0, allowedS() - (nowS() - startedS));
  }
  bool bonusAvailable() const {
    // A bonus granted while the session ran is already spent on the longer limit. One granted
    // after the end stays available through stage2Pending until the connect that uses it.
    return options.bonusAvailable && sessionNo == 1 && (!granted || stage2Pending);
  }
  // Ends a session whose time is up; the client hears it from the next answer.
  void settle() {
    if (running() && remainingS() == 0) {
      state = "ended";
      endReason = "expired";
      // Only an expiry sets this mark; a stop requested by the client does not.
      endedUnseen = true;
      endedAtMs = wallMs();
      trial->setState("ended");
    }
  }
};

namespace {

std::string ladderIso(int64_t ms) { return isoTimeMs(ms); }

int64_t ladderMinutes(const FakeNopayLadder::State& s) {
  // Rounds up to whole minutes, with at least one: 90 seconds gives 2.
  return std::max<int64_t>(1, (s.options.stage1S + 59) / 60);
}

// Locked by the caller.
json ladderStatus(const FakeNopayLadder::State& s) {
  // Starts from the underlying fake's status and overwrites what the ladder decides. Optional keys
  // are erased when they do not apply, so that values from the underlying fake do not show
  // through.
  json st = s.trial->status();
  const int64_t now = s.wallMs();
  const int64_t remaining = s.remainingS();
  const int64_t allowed = s.allowedS();
  st["state"] = s.state == "none" ? "unknown" : s.state;
  st["active"] = s.state == "active";
  st["paused"] = false;
  st["session_no"] = s.sessionNo;
  st["allowed_s"] = allowed;
  st["cap_s"] = s.options.capS;
  st["used_s"] = s.running() ? allowed - remaining : allowed;
  st["remaining_s"] = remaining;
  st["bonus_granted"] = s.granted;
  st["bonus_available"] = s.bonusAvailable();
  st["switches_left"] = std::max<int64_t>(0, 2 - s.switches);
  st["ended_unseen"] = s.endedUnseen;
  if (s.connectedAtMs > 0) {
    st["connected_at"] = ladderIso(s.connectedAtMs);
  } else {
    st.erase("connected_at");
  }
  if (s.running()) {
    st["expires_at"] = ladderIso(now + remaining * 1000);
  } else {
    st.erase("expires_at");
  }
  if (s.endReason.empty()) {
    st.erase("end_reason");
  } else {
    st["end_reason"] = s.endReason;
  }
  return st;
}

json ladderDeadline(const FakeNopayLadder::State& s) {
  // The deadline is a wall-clock time derived from the remaining seconds; when nothing is running
  // it equals the current time.
  return {{"status", ladderStatus(s)},
          {"warn_at_s", json::array({120, 60})},
          {"deadline_ms", s.wallMs() + s.remainingS() * 1000}};
}

json ladderConnect(const FakeNopayLadder::State& s, const json& body) {
  json answer = s.trial->connectAnswer(body);
  answer["status"] = ladderStatus(s);
  return answer;
}

}  // namespace

// Keeps a pointer to trial, not a copy, so trial must outlive the installed handlers. The options
// are copied, so later changes to the caller's object have no effect.
FakeNopayLadder::FakeNopayLadder(FakeBackend& backend, FakeNopayBackend& trial,
                                 FakeNopayLadderOptions options)
    : backend_(backend), state_(std::make_shared<State>()) {
  state_->trial = &trial;
  state_->options = options;
}

FakeNopayLadder::~FakeNopayLadder() = default;

// During a running session this lengthens it; after the end it lets the next connect open the
// second one. A grant made before a start is lost, because the start clears it.
void FakeNopayLadder::grant() {
  std::lock_guard lock(state_->mu);
  state_->granted = true;
  if (state_->state == "ended") state_->stage2Pending = true;
}

std::string FakeNopayLadder::state() const {
  std::lock_guard lock(state_->mu);
  return state_->state;
}

// Reads without applying an expiry, so a session whose time is up keeps its running state here
// until a request settles it.
json FakeNopayLadder::status() const {
  std::lock_guard lock(state_->mu);
  return ladderStatus(*state_);
}

void FakeNopayLadder::install() {
  auto s = state_;
  const std::string header = s->trial->trialHeader();
  // A session route: the trial's credentials, a started trial, the end applied first; a
  // signed-in request during stage 1 is the sign-in that grants the bonus.
  const auto session = [s, header](std::function<FakeResponse(State&, const FakeRequest&)> fn) {
    return [s, header, fn](const FakeRequest& r) {
      if (r.header("X-Nopay-Trial") != header) {
        return FakeResponse::refusal(401, "Trial credentials missing or wrong", "unauthorized");
      }
      std::lock_guard lock(s->mu);
      if (s->state == "none") return FakeResponse::refusal(409, "No trial", "wrong_state");
      // Expiry comes before the sign-in grant: a signed-in request that arrives after the time ran
      // out cannot revive the session, and the bonus stays open for a second one.
      s->settle();
      if (s->options.grantOnSignedIn && r.bearer() && s->sessionNo == 1 && s->running())
        s->granted = true;
      return fn(*s, r);
    };
  };
  backend_.on("GET", "/nopay/offer", [s](const FakeRequest& r) {
    std::lock_guard lock(s->mu);
    // The key counts as given only when the kind, the device id and the device key header are all
    // present.
    const bool keyGiven = r.param("key_kind") == "analytics_device" &&
                          r.param("analytics_device_id").has_value() &&
                          r.header("X-Nopay-Device-Key").has_value();
    json offer = s->trial->offer(keyGiven);
    if (offer.contains("minutes")) offer["minutes"] = ladderMinutes(*s);
    if (offer.value("eligible", false)) offer["bonus_available"] = s->options.bonusAvailable;
    return FakeResponse::success(offer);
  });
  backend_.on("POST", "/nopay/start", [s](const FakeRequest&) {
    std::lock_guard lock(s->mu);
    // This route does not go through the session wrapper, so it settles by itself; otherwise a
    // session that has run out would still be refused as running.
    s->settle();
    if (s->state != "none" && s->state != "ended") {
      return FakeResponse::refusal(409, "A trial is running", "used");
    }
    // A new start puts the ladder back to its first stage and clears the grant, the switches and
    // the end marks. The time does not run yet; that begins with connect.
    s->state = "started";
    s->sessionNo = 1;
    s->granted = false;
    s->stage2Pending = false;
    s->connectedAtMs = 0;
    s->switches = 0;
    s->endReason.clear();
    s->endedUnseen = false;
    s->trial->setState("started");
    json answer = s->trial->startAnswer();
    answer["minutes"] = ladderMinutes(*s);
    answer["status"] = ladderStatus(*s);
    return FakeResponse::success(answer);
  });
  backend_.on("POST", "/nopay/connect", session([](State& st, const FakeRequest& r) {
                if (st.state == "ended") {
                  // Refused when the bonus is switched off, was used up in the first session, or
                  // the second session is the one that ended.
                  if (!st.bonusAvailable()) {
                    return FakeResponse::refusal(409, "The trial has ended", "wrong_state");
                  }
                  // Stage 2: a session of its own on the same route.
                  st.sessionNo = 2;
                  st.granted = true;
                  st.stage2Pending = false;
                  st.endReason.clear();
                  st.endedUnseen = false;
                  st.state = "started";
                }
                // Also reached by the second stage, which was just set to "started". A repeated
                // connect while connecting or active skips this block, so it gets an answer
                // without restarting the countdown.
                if (st.state == "started") {
                  st.state = "connecting";
                  st.startedS = st.nowS();
                  st.connectedAtMs = st.wallMs();
                  st.trial->setState("connecting");
                }
                return FakeResponse::success(ladderConnect(st, r.json()));
              }));
  backend_.on("POST", "/nopay/confirm", session([](State& st, const FakeRequest&) {
                // Confirming again, or after the end, changes nothing and only returns the current
                // deadline.
                if (st.state == "connecting") {
                  st.state = "active";
                  st.trial->setState("active");
                }
                return FakeResponse::success(ladderDeadline(st));
              }));
  backend_.on("POST", "/nopay/extend", session([](State& st, const FakeRequest&) {
                // Takes effect only after the end, and the state stays "ended"; a following
                // connect starts the second session. During a running session the call just
                // reports the deadline.
                if (st.state == "ended" && st.bonusAvailable() && !st.granted) {
                  st.granted = true;
                  st.stage2Pending = true;
                }
                return FakeResponse::success(ladderDeadline(st));
              }));
  // Needs no logic of its own: the wrapper has already applied a due expiry, so the status
  // returned here is how a polling client learns of the end.
  backend_.on("POST", "/nopay/heartbeat", session([](State& st, const FakeRequest&) {
                return FakeResponse::success({{"status", ladderStatus(st)}});
              }));
  backend_.on("POST", "/nopay/switch", session([](State& st, const FakeRequest& r) {
                // Two switches are allowed per trial and the third gets 409. The count carries
                // over into the second session, and switching does not restart the countdown.
                if (st.switches >= 2) {
                  return FakeResponse::refusal(409, "No switches left", "switch_limit");
                }
                ++st.switches;
                json answer = ladderConnect(st, r.json());
                answer["reconnect_required"] = true;
                answer["changed"] = {{"from", "Germany"}, {"to", "Netherlands"}};
                return FakeResponse::success(answer);
              }));
  backend_.on("POST", "/nopay/stop", session([](State& st, const FakeRequest& r) {
                const json body = r.json();
                if (st.state != "ended") st.endedAtMs = st.wallMs();
                st.state = "ended";
                // The type check matters because value() throws on anything but an object,
                // including the discarded result of an empty or invalid body; those fall back to
                // "stopped". A stop after an expiry replaces the "expired" reason.
                st.endReason = body.is_object() ? body.value("reason", "stopped") : "stopped";
                st.trial->setState("ended");
                return FakeResponse::success({{"status", ladderStatus(st)}});
              }));
  backend_.on("GET", "/nopay/status", session([](State& st, const FakeRequest&) {
                return FakeResponse::success({{"status", ladderStatus(st)}});
              }));
  backend_.on("POST", "/nopay/end-seen", session([](State& st, const FakeRequest&) {
                // Clears only the unseen mark; the state and the end reason remain for later
                // status requests.
                st.endedUnseen = false;
                return FakeResponse::success({{"status", ladderStatus(st)}});
              }));
}

}  // namespace quelvo::fakes
