/*
 * Answers a scripted trial's HTTP routes from one in-memory State shared by the route handlers and
 * the accessor methods. The free helpers build JSON from State without locking, so the handler or
 * accessor that calls them takes the mutex first. The usual path is start, connect, confirm, then
 * heartbeats, extends or switches until a stop or until the time runs out. No timer runs: the time
 * left is worked out from the session clock on request, and the status route is where a used-up
 * trial turns into an ended one.
 */
#include "fakes/nopay_routes.h"

#include <chrono>
#include <ctime>
#include <mutex>

#include "fakes/fake_backend.h"
#include "fakes/iso_time.h"

namespace quelvo::fakes {

using json = nlohmann::json;

// Handlers and accessors share this through a shared_ptr. The mutex guards the fields that change;
// the options are written once in the constructor and are read without it.
struct FakeNopayBackend::State {
  FakeNopayOptions options;
  // Zero point of the default session clock, so without an injected clock nowS() begins at 0.
  std::chrono::steady_clock::time_point made = std::chrono::steady_clock::now();
  mutable std::mutex mu;
  std::string state = "none";
  std::string mode = "single";
  // Session-clock second of the trial's first connect, not of the start request; time is used up
  // from here.
  int64_t startedS = 0;
  // Seconds added by extends on top of minutes * 60. A new start sets it back to 0.
  int64_t extraS = 0;
  // Raised when the status route finds the time used up, lowered by end-seen or a new start. A
  // stop leaves it as it is.
  bool endedUnseen = false;
  std::string endReason;
  int64_t switches = 0;
  // Counts connects and switches together and is not reset by a start, so attempt numbers keep
  // growing from one trial to the next.
  int64_t connects = 0;
  // The offered single the route exits through; a switch moves it.
  std::string exitCid = "s-de-1";

  // Whole seconds, used for the time left. An injected clock is called with the mutex held by the
  // routes, so it must not call the accessors that lock it, such as state() or status().
  int64_t nowS() const {
    if (options.nowS) return options.nowS();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - made)
        .count();
  }
  // Used for the timestamps in answers, while the time left comes from nowS(). A test that injects
  // both clocks has to move them together if the end time in the answers is to stay put.
  int64_t wallMs() const {
    if (options.wallMs) return options.wallMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

namespace {

std::string nopayFakeIso(int64_t ms) { return isoTimeMs(ms); }

// The offered singles' places, in the start answer's order.
json nopayFakePlaces() {
  return json::array({{{"cid", "s-de-1"},
                       {"label", "Germany · Frankfurt"},
                       {"country", "DE"},
                       {"country_name", "Germany"},
                       {"city_name", "Frankfurt"}},
                      {{"cid", "s-nl-1"},
                       {"label", "Netherlands · Amsterdam"},
                       {"country", "NL"},
                       {"country_name", "Netherlands"},
                       {"city_name", "Amsterdam"}}});
}

// Looks the current exit up by its cid, so the exit in a status matches an entry of the start
// answer's singles, without their host, port and region.
json nopayFakeExit(const FakeNopayBackend::State& s) {
  const json places = nopayFakePlaces();
  for (const json& p : places) {
    if (p["cid"] == s.exitCid) return p;
  }
  // Start and switch store listed cids only, so this is just a fallback that keeps the function
  // from returning nothing.
  return places[0];
}

// Locked by the caller.
int64_t nopayFakeRemaining(const FakeNopayBackend::State& s) {
  // No time is left before a start or after an end, whatever the clock says; used_s in the status
  // then equals allowed_s.
  if (s.state == "none" || s.state == "ended") return 0;
  const int64_t allowed = s.options.minutes * 60 + s.extraS;
  // Before the first connect nothing is used yet and startedS may be stale. With 10 minutes and a
  // connect at second 100, a request at second 250 has used 150 and leaves 600 - 150 = 450. A
  // paused trial is counted like an active one.
  const int64_t used = s.state == "started" ? 0 : s.nowS() - s.startedS;
  // Stops at 0 when the clock has run past the allowance; the status route compares with exactly 0
  // to detect the end.
  return std::max<int64_t>(0, allowed - used);
}

// Reads the wall clock once, so server_now and expires_at lie exactly remaining_s apart: 450
// seconds left puts expires_at 450000 ms after server_now. It reports State and never changes it,
// so time that has run out shows as remaining_s 0 with the state untouched.
json nopayFakeStatus(const FakeNopayBackend::State& s) {
  const int64_t now = s.wallMs();
  const int64_t remaining = nopayFakeRemaining(s);
  // A "started" trial is left out because its clock has not begun: it has no end time and no exit
  // to report yet.
  const bool running = s.state == "connecting" || s.state == "active" || s.state == "paused";
  json st = {{"trial_id", s.options.trialId},
             {"state", s.state == "none" ? "unknown" : s.state},
             {"active", s.state == "active"},
             {"flow", s.options.flow},
             {"arm", s.options.flow + "1"},
             {"mode", s.mode},
             {"server_now", nopayFakeIso(now)},
             {"allowed_s", s.options.minutes * 60 + s.extraS},
             {"used_s", s.options.minutes * 60 + s.extraS - remaining},
             {"remaining_s", remaining},
             {"paused", s.state == "paused"},
             {"switches_left", std::max<int64_t>(0, 2 - s.switches)},
             {"ended_unseen", s.endedUnseen}};
  if (running) {
    st["expires_at"] = nopayFakeIso(now + remaining * 1000);
    st["exit"] = nopayFakeExit(s);
  }
  if (!s.endReason.empty()) st["end_reason"] = s.endReason;
  return st;
}

// The client asks for the offer whether or not the account holds a service, and the fake cannot
// tell which: a signed-in audience would put the trial's card on the home of an account full of
// VPNs, so an answer is a guest's unless the owner's test says the account has no VPN.
const char* nopayFakeAudience(const FakeNopayBackend::State& s, const FakeRequest& r) {
  // The predicate is tested before it is called because calling an empty std::function throws. The
  // routes call it with the mutex held, so it must not use the accessors that lock.
  const auto& without = s.options.accountWithoutService;
  return r.bearer() && without && without(r) ? "signed_in_no_service" : "guest";
}

json nopayFakeOffer(const FakeNopayBackend::State& s, bool keyGiven, const char* audience) {
  const int64_t now = s.wallMs();
  // A missing device key is the one thing that makes the offer ineligible. A running trial does
  // not: the offer stays eligible and the start route is what refuses with 409.
  if (s.options.needKey && !keyGiven) {
    return {{"contract", s.options.contract},
            {"eligible", false},
            {"reason", "need_key"},
            {"server_now", nopayFakeIso(now)}};
  }
  return {{"contract", s.options.contract},
          {"eligible", true},
          {"flow", s.options.flow},
          {"arm", s.options.flow + "1"},
          {"audience", audience},
          {"minutes", s.options.minutes},
          {"offer_id", "offer-" + std::to_string(s.options.trialId)},
          {"offer_ttl_s", 86400},
          {"price_hint",
           {{"route", s.options.priceRoute},
            {"currency", "USD"},
            {"one", "4.99"},
            {"pair", "7.99"},
            {"trial_days", 7},
            {"trial_available", false},
            {"pair_available", true}}},
          {"doors_scope", "nopay"},
          {"server_now", nopayFakeIso(now)}};
}

// Embeds the current status, so the start route has to move State to "started" before calling
// this.
json nopayFakeStart(const FakeNopayBackend::State& s, const char* audience) {
  const int64_t now = s.wallMs();
  json singles = nopayFakePlaces();
  // Completes each place into a server that can be probed; they all share the loopback host and
  // the one candidate port.
  for (json& single : singles) {
    single["host"] = "127.0.0.1";
    single["port"] = s.options.candidatePort;
    single["region"] = "eu";
  }
  json entries = json::array();
  entries.push_back(
      {{"cid", "e-fi-1"},
       {"label", "Finland · Helsinki"},
       {"host", "127.0.0.1"},
       {"port", s.options.candidatePort},
       {"country", "FI"},
       {"country_name", "Finland"},
       {"city_name", "Helsinki"},
       {"exits",
        json::array(
            {{{"xid", "x-de-1"}, {"rank", 1}, {"country", "DE"}, {"country_name", "Germany"}}})}});
  return {{"contract", s.options.contract},
          {"trial_id", s.options.trialId},
          {"trial_secret", s.options.secret},
          {"flow", s.options.flow},
          {"arm", s.options.flow + "1"},
          {"audience", audience},
          {"minutes", s.options.minutes},
          {"start_expires_at", nopayFakeIso(now + 300000)},
          {"doors_scope", "nopay"},
          {"doors", json::array()},
          {"pair_available", true},
          {"prepare", false},
          {"singles", singles},
          {"entries", entries},
          {"country", {{"code", "RU"}, {"name", "Russia"}, {"basis", "ip"}}},
          {"status", nopayFakeStatus(s)}};
}

// Shared by the connect and switch routes and connectAnswer(). It counts nothing itself: the
// routes raise the connect counter first, and attempt_no reports it.
json nopayFakeConnect(const FakeNopayBackend::State& s, const json& request) {
  // value() throws on anything but an object, hence the check before it. A missing mode or one
  // other than "pair" is answered as "single".
  const std::string mode =
      request.is_object() && request.value("mode", "") == "pair" ? "pair" : "single";
  json answer = {{"request_id", request.is_object() ? request.value("request_id", "") : ""},
                 {"attempt_no", s.connects},
                 {"mode", mode},
                 {"prepared", false},
                 {"envelope",
                  {{"v", 1},
                   {"payload", "eyJ0cmlhbCI6dHJ1ZX0"},
                   {"signature", "sim-signature"},
                   {"key_id", "sim-1"}}},
                 {"lease_s", 90},
                 {"route", {{"exit", nopayFakeExit(s)}}},
                 {"status", nopayFakeStatus(s)}};
  // A request without an id still gets one: the first connect answers "req-1", because the route
  // has already raised the counter from 0.
  if (answer["request_id"] == "") answer["request_id"] = "req-" + std::to_string(s.connects);
  return answer;
}

// The end time as epoch milliseconds for the confirm and extend answers: the wall clock plus the
// time left, or simply now when nothing is left.
json nopayFakeDeadline(const FakeNopayBackend::State& s) {
  const int64_t remaining = nopayFakeRemaining(s);
  return {{"status", nopayFakeStatus(s)},
          {"warn_at_s", json::array({300, 60})},
          {"deadline_ms", s.wallMs() + remaining * 1000}};
}

FakeResponse nopayFakeUnauthorized() {
  return FakeResponse::refusal(401, "Trial credentials missing or wrong", "unauthorized");
}

}  // namespace

FakeNopayBackend::FakeNopayBackend(FakeBackend& backend, FakeNopayOptions options)
    : backend_(backend), state_(std::make_shared<State>()) {
  state_->options = std::move(options);
}

FakeNopayBackend::~FakeNopayBackend() = default;

// Needs no lock because the options do not change after construction. The reference stays valid as
// long as this object lives.
const FakeNopayOptions& FakeNopayBackend::options() const { return state_->options; }

std::string FakeNopayBackend::state() const {
  std::lock_guard lock(state_->mu);
  return state_->state;
}

// Changes the name of the state and nothing else, and does not check it. Forcing "active" without
// a connect leaves startedS at 0, so at session second 100 a fresh 10-minute trial has 500 seconds
// left, not 600.
void FakeNopayBackend::setState(const std::string& state) {
  std::lock_guard lock(state_->mu);
  state_->state = state;
}

// Unlike the status route this does not end a trial whose time is used up, so it can show "active"
// with remaining_s 0.
json FakeNopayBackend::status() const {
  std::lock_guard lock(state_->mu);
  return nopayFakeStatus(*state_);
}

std::string FakeNopayBackend::trialHeader() const {
  return std::to_string(state_->options.trialId) + ":" + state_->options.secret;
}

json FakeNopayBackend::offer(bool keyGiven, bool /*signedIn*/) const {
  std::lock_guard lock(state_->mu);
  return nopayFakeOffer(*state_, keyGiven, "guest");
}

// Builds the answer without starting anything: State keeps its values, and before a start the
// embedded status says "unknown".
json FakeNopayBackend::startAnswer(bool /*signedIn*/) const {
  std::lock_guard lock(state_->mu);
  return nopayFakeStart(*state_, "guest");
}

// Does not count as a connect, so attempt_no repeats the number of the last one, or 0 when there
// was none.
json FakeNopayBackend::connectAnswer(const json& request) const {
  std::lock_guard lock(state_->mu);
  return nopayFakeConnect(*state_, request);
}

void FakeNopayBackend::install() {
  // Each handler that needs State holds its own shared_ptr, so the routes keep working on it after
  // this object is destroyed.
  auto s = state_;
  const std::string header = trialHeader();
  // A route that needs the trial credentials; the handler runs locked.
  const auto trial = [s, header](std::function<FakeResponse(State&, const FakeRequest&)> fn) {
    return [s, header, fn](const FakeRequest& r) {
      // Credentials come before the state, so a wrong header gets 401 even when there is no trial.
      if (r.header("X-Nopay-Trial") != header) return nopayFakeUnauthorized();
      // Held until the handler returns. The mutex is not recursive, so a handler must use the free
      // helpers and not the locking accessors.
      std::lock_guard lock(s->mu);
      // Only "none" is refused here. An ended trial passes, which lets a client still read its
      // status and report the end as seen.
      if (s->state == "none") return FakeResponse::refusal(409, "No trial", "wrong_state");
      return fn(*s, r);
    };
  };
  backend_.on("GET", "/health", FakeResponse::success({{"service", "nopay"}}));
  backend_.on("GET", "/nopay/offer", [s](const FakeRequest& r) {
    std::lock_guard lock(s->mu);
    // The query must name the key kind and carry the id, and the header must be present; the id
    // and the header value themselves are not checked.
    const bool keyGiven = r.param("key_kind") == "analytics_device" &&
                          r.param("analytics_device_id").has_value() &&
                          r.header("X-Nopay-Device-Key").has_value();
    return FakeResponse::success(nopayFakeOffer(*s, keyGiven, nopayFakeAudience(*s, r)));
  });
  backend_.on("POST", "/nopay/start", [s](const FakeRequest& r) {
    std::lock_guard lock(s->mu);
    // A start is accepted before any trial and after an ended one, under the same trial id.
    // Otherwise it is refused and the running trial is untouched.
    if (s->state != "none" && s->state != "ended") {
      return FakeResponse::refusal(409, "A trial is running", "used");
    }
    s->state = "started";
    s->extraS = 0;
    s->switches = 0;
    s->exitCid = "s-de-1";
    s->endReason.clear();
    s->endedUnseen = false;
    return FakeResponse::success(nopayFakeStart(*s, nopayFakeAudience(*s, r)));
  });
  backend_.on("POST", "/nopay/connect", trial([](State& st, const FakeRequest& r) {
                const json body = r.json();
                // Raised before the answer is built, so the first connect is attempt 1.
                ++st.connects;
                // Only the first connect starts the clock. A reconnect 60 seconds later keeps
                // startedS and the state, so a 10-minute trial has 540 seconds left instead of
                // starting afresh.
                if (st.state == "started") {
                  st.state = "connecting";
                  st.startedS = st.nowS();
                }
                // Stored before the answer is built so that the embedded status carries this
                // request's mode. A body that is not an object keeps the previous one.
                if (body.is_object()) st.mode = body.value("mode", "single");
                return FakeResponse::success(nopayFakeConnect(st, body));
              }));
  backend_.on("POST", "/nopay/confirm", trial([](State& st, const FakeRequest&) {
                // Acts once per trial; a repeated confirm changes nothing and just answers the
                // current deadline.
                if (st.state == "connecting") st.state = "active";
                return FakeResponse::success(nopayFakeDeadline(st));
              }));
  backend_.on("POST", "/nopay/extend", trial([](State& st, const FakeRequest&) {
                // Each call adds another full allowance with no upper limit: 600 seconds become
                // 1200, then 1800. The state is not touched, so an ended trial stays ended with
                // nothing left.
                st.extraS += st.options.minutes * 60;
                return FakeResponse::success(nopayFakeDeadline(st));
              }));
  backend_.on("POST", "/nopay/heartbeat", trial([](State& st, const FakeRequest& r) {
                const json body = r.json();
                const std::string phase = body.is_object() ? body.value("phase", "") : "";
                // Pause and resume act only from the matching state; any other phase just reads
                // the status.
                if (phase == "pause_start" && st.state == "active") st.state = "paused";
                if (phase == "pause_end" && st.state == "paused") st.state = "active";
                return FakeResponse::success({{"status", nopayFakeStatus(st)}});
              }));
  backend_.on("POST", "/nopay/switch", trial([](State& st, const FakeRequest& r) {
                // Checked before the counters move, so a refused third switch leaves the exit and
                // the attempt number alone.
                if (st.switches >= 2) {
                  return FakeResponse::refusal(409, "No switches left", "switch_limit");
                }
                ++st.switches;
                ++st.connects;
                // The route moves to the asked single; a switch that names none moves it to the
                // other one.
                const json body = r.json();
                const std::string asked = body.is_object() ? body.value("cid", "") : "";
                // Has to be read before exitCid moves, or "from" would name the new country.
                const std::string from = nopayFakeExit(st)["country_name"];
                std::string to = st.exitCid;
                for (const json& p : nopayFakePlaces()) {
                  // From s-de-1, an empty cid picks s-nl-1, the only other place. A cid that is
                  // not listed matches nothing, so the exit stays while the switch still counts.
                  if (p["cid"] == asked || (asked.empty() && p["cid"] != st.exitCid)) to = p["cid"];
                }
                st.exitCid = to;
                // Built after the move so that the route and the status both show the new exit.
                json answer = nopayFakeConnect(st, body);
                answer["reconnect_required"] = true;
                answer["changed"] = {{"from", from}, {"to", nopayFakeExit(st)["country_name"]}};
                return FakeResponse::success(answer);
              }));
  backend_.on("POST", "/nopay/stop", trial([](State& st, const FakeRequest& r) {
                const json body = r.json();
                // Ends the trial from any state that passed the check above, and a later stop
                // replaces the reason.
                st.state = "ended";
                st.endReason = body.is_object() ? body.value("reason", "stopped") : "stopped";
                return FakeResponse::success({{"status", nopayFakeStatus(st)}});
              }));
  backend_.on("GET", "/nopay/status", trial([](State& st, const FakeRequest&) {
                // Expiry is noticed here, when the client asks. "ended" is excluded so that a
                // reason such as "stopped" is not overwritten and a seen end is not raised again;
                // "started" is excluded because its clock is not running.
                if (st.state != "ended" && st.state != "started" && nopayFakeRemaining(st) == 0) {
                  st.state = "ended";
                  st.endReason = "expired";
                  st.endedUnseen = true;
                }
                return FakeResponse::success({{"status", nopayFakeStatus(st)}});
              }));
  backend_.on("POST", "/nopay/end-seen", trial([](State& st, const FakeRequest&) {
                st.endedUnseen = false;
                return FakeResponse::success({{"status", nopayFakeStatus(st)}});
              }));
  backend_.on("POST", "/events", [](const FakeRequest& r) {
    const json body = r.json();
    json ids = json::array();
    // Only entries with a string event_id are acknowledged. Of three events with one lacking an
    // id, two are accepted and the third appears in neither list.
    if (body.is_object() && body.contains("events") && body["events"].is_array()) {
      for (const auto& e : body["events"]) {
        if (e.is_object() && e.contains("event_id") && e["event_id"].is_string()) {
          ids.push_back(e["event_id"]);
        }
      }
    }
    return FakeResponse::success({{"accepted", ids.size()},
                                  {"dropped", 0},
                                  {"acknowledged_event_ids", ids},
                                  {"dropped_event_ids", json::array()}});
  });
}

}  // namespace quelvo::fakes
