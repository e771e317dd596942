// The trial endpoints: each with its headers, body, time-outs, budget and reader.
#include "features/nopay/api/nopay_api.h"

#include <algorithm>
#include <exception>

#include "features/nopay/state/nopay_clock.h"
#include "foundation/scheduler.h"

namespace quelvo {

namespace {

using std::chrono::seconds;

// Runs a reader over an answer and turns its format failure into a NopayError of badResponse that
// carries the reader's text, so callers of the client handle one error type. Other exceptions pass
// through unchanged.
template <class Reader>
auto nopayApiParse(const NopayJson& result, Reader reader) {
  try {
    return reader(result);
  } catch (const NopayFormatException& e) {
    throw NopayError(NopayErrorCode::badResponse, std::nullopt, std::nullopt, std::nullopt,
                     e.text());
  }
}

TrialStatus nopayApiStatusOf(const NopayJson& result) {
  return nopayApiParse(result, [](const NopayJson& r) {
    return TrialStatus::fromJson(nopayObject(nopayMember(r, "status"), "status"));
  });
}

// The request records write ordered JSON while the call options hold the plain kind; going through
// text converts one into the other.
NopayJson nopayApiBody(const NopayOrderedJson& body) { return NopayJson::parse(body.dump()); }

// The answer read as a T; a malformed one fails as a bad response.
template <class T>
T nopayApiRead(const NopayJson& result) {
  return nopayApiParse(result, [](const NopayJson& r) { return T::fromJson(r); });
}

// The same for an answer that names its contract, which must be one this client speaks.
template <class T>
T nopayApiReadContracted(const NopayJson& result) {
  // Reading comes before the contract check, so a malformed answer fails as badResponse and only a
  // readable one can fail as contractMismatch.
  T answer = nopayApiRead<T>(result);
  if (!answer.contractSupported()) throw NopayError(NopayErrorCode::contractMismatch);
  return answer;
}

}  // namespace

// Lenient on purpose of its shape: a key that holds no array leaves its set empty, items that are
// not strings are skipped, and a repeated id is kept once.
NopayEventsResult NopayEventsResult::fromJson(const NopayJson& map) {
  NopayEventsResult out;
  const auto read = [&](std::string_view key, std::set<std::string>& into) {
    const NopayJson& list = nopayMember(map, key);
    if (!list.is_array()) return;
    for (const auto& item : list) {
      if (item.is_string()) into.insert(item.get<std::string>());
    }
  };
  read("acknowledged_event_ids", out.acknowledgedIds);
  read("dropped_event_ids", out.droppedIds);
  return out;
}

// race_ is built from the member transport_, since the parameter has already been moved from by
// then. That relies on transport_ being declared before race_. Each base probe gets 5 s.
NopayApi::NopayApi(std::shared_ptr<NopayHttpSender> transport, NopayEndpoints endpoints,
                   NopayClientInfo info, NopayClock& clock, CredentialsProvider credentials,
                   AccessTokenProvider accessToken, Sleep sleep)
    : transport_(std::move(transport)),
      endpoints_(std::move(endpoints)),
      info_(std::move(info)),
      clock_(clock),
      credentials_(std::move(credentials)),
      accessToken_(std::move(accessToken)),
      sleep_(sleep ? std::move(sleep) : Sleep([](Duration d) { return quelvo::sleep(d); })),
      race_(transport_, seconds(5)) {}

// Running calls hold their own reference to this flag, so they can still read it after the
// client's members are gone.
NopayApi::~NopayApi() { *alive_ = false; }

// One offer call. The identity is only borrowed and must outlive the call; fetchOffer keeps it in
// its own frame while it waits.
Task<NopayOffer> NopayApi::offerRequest(const NopayDeviceIdentity* identity) {
  NopayCallOptions o;
  o.query = {{"platform", std::string(kClientPlatform)},
             {"install", info_.install},
             {"build", std::to_string(info_.build())},
             {"lang", info_.lang}};
  if (identity) {
    o.query["key_kind"] = std::string(nopayKeyKindWire(identity->keyKind));
    o.query["analytics_device_id"] = identity->deviceId;
  }
  o.addVia = true;
  // The 12 s cover all tries and base races of the call. If a first attempt times out after 5 s, 7
  // s are left, which is more than the 1 s window plus 1 s, so another base is tried.
  o.budget = seconds(12);
  o.repeatWindow = seconds(1);
  Task<NopayJson> calling = _send({.auth = true, .identity = identity, .store = true}, "GET",
                                  "/nopay/offer", seconds(5), std::move(o));
  const NopayJson result = co_await calling;
  co_return nopayApiReadContracted<NopayOffer>(result);
}

// Asks first without a device key and resolves the identity only if the offer wants one and a
// provider was given. The second answer is returned as it is, even if it asks for a key again.
Task<NopayOffer> NopayApi::fetchOffer(IdentityProvider identity) {
  Task<NopayOffer> first = offerRequest(nullptr);
  NopayOffer offer = co_await first;
  if (!offer.needsKey() || !identity) co_return offer;
  const auto alive = alive_;
  Task<NopayDeviceIdentity> resolving = identity();
  const NopayDeviceIdentity id = co_await resolving;
  // Resolving the identity may outlast the client, and the second request uses its members.
  stillThere(*alive);
  Task<NopayOffer> second = offerRequest(&id);
  co_return co_await second;
}

// The identity parameter lives in this coroutine's frame, so the pointer handed to _send stays
// valid until the answer is in.
Task<NopayStart> NopayApi::start(NopayStartRequest request,
                                 std::optional<NopayDeviceIdentity> identity) {
  NopayCallOptions o;
  o.body = nopayApiBody(request.toJson());
  o.addVia = true;
  o.budget = seconds(20);
  o.repeatWindow = seconds(1);
  // Once the request has gone to a second base, a busy answer is waited out instead of failing the
  // start.
  o.waitBusyAfterResend = true;
  Task<NopayJson> calling =
      _send({.auth = true, .identity = identity ? &*identity : nullptr, .store = true}, "POST",
            "/nopay/start", seconds(5), std::move(o));
  const NopayJson result = co_await calling;
  co_return nopayApiReadContracted<NopayStart>(result);
}

// Builds its headers itself instead of using _send, because the port header has to be added
// between the two steps.
Task<NopayConnect> NopayApi::connect(NopayConnectRequest request, std::optional<Duration> timeout) {
  Task<std::map<std::string, std::string>> heading = _headers({.trial = NopayPresence::required});
  auto headers = co_await heading;
  if (!request.kestrixPort.empty()) headers["X-Quelvo-Kestrix-Port"] = request.kestrixPort;
  const Duration modeTimeout = request.mode == NopayMode::pair ? seconds(7) : seconds(6);
  NopayCallOptions o;
  o.body = nopayApiBody(request.toJson());
  // Without a caller's limit there is one long attempt time-out, no budget, and the usual single
  // retry after a server error.
  Duration attempt = seconds(45);
  if (timeout) {
    // The limit is the budget of the whole call, while one attempt gets at most the mode's share.
    // A pair request with 20 s tries for 7 s at a time; with 4 s its attempt is cut to 4 s.
    attempt = std::min(*timeout, modeTimeout);
    o.budget = *timeout;
    o.repeatWindow = seconds(1);
    o.waitBusyAfterResend = true;
    // With a limit set, a server error goes straight back to the caller.
    o.retryServerError = false;
  }
  Task<NopayJson> calling =
      _call(std::move(headers), "POST", "/nopay/connect", attempt, std::move(o));
  const NopayJson result = co_await calling;
  co_return nopayApiRead<NopayConnect>(result);
}

// Attempts of 5 s inside a 15 s budget leave room for base switches and busy waits.
Task<NopayConfirm> NopayApi::confirm(NopayConfirmRequest request) {
  NopayCallOptions o;
  o.body = nopayApiBody(request.toJson());
  o.budget = seconds(15);
  o.repeatWindow = seconds(1);
  o.waitBusyAfterResend = true;
  Task<NopayJson> calling =
      _send({.trial = NopayPresence::required}, "POST", "/nopay/confirm", seconds(5), std::move(o));
  const NopayJson result = co_await calling;
  co_return nopayApiRead<NopayConfirm>(result);
}

// No budget is set, so the 12 s bound a single attempt only; a base switch or rate-limit waits can
// make the call last longer.
Task<TrialStatus> NopayApi::heartbeat(NopayHeartbeatPhase phase, NopayHeartbeatCause cause) {
  NopayCallOptions o;
  o.body =
      NopayJson{{"phase", std::string(nopayWire(phase))}, {"cause", std::string(nopayWire(cause))}};
  Task<NopayJson> calling = _send({.trial = NopayPresence::required}, "POST", "/nopay/heartbeat",
                                  seconds(12), std::move(o));
  const NopayJson result = co_await calling;
  co_return nopayApiStatusOf(result);
}

Task<NopayExtend> NopayApi::extend(NopayExtendRequest request) {
  NopayCallOptions o;
  o.body = nopayApiBody(request.toJson());
  Task<NopayJson> calling = _send({.auth = true, .trial = NopayPresence::required}, "POST",
                                  "/nopay/extend", seconds(12), std::move(o));
  const NopayJson result = co_await calling;
  co_return nopayApiRead<NopayExtend>(result);
}

// The time-out serves as both attempt limit and budget, so an attempt that uses it up leaves no
// time for another base. A quick failure does: with 10 s given and a failure after 1 s, 9 s
// remain, more than the 6 s a switch asks for.
Task<NopaySwitchResult> NopayApi::switchRoute(NopaySwitchRequest request, Duration timeout) {
  NopayCallOptions o;
  o.body = nopayApiBody(request.toJson());
  o.budget = timeout;
  // The user waits for the switch: a refusal is shown rather than waited out.
  o.maxRateLimitRetries = request.reason == NopaySwitchReason::user ? 0 : 3;
  Task<NopayJson> calling =
      _send({.trial = NopayPresence::required}, "POST", "/nopay/switch", timeout, std::move(o));
  const NopayJson result = co_await calling;
  co_return nopayApiRead<NopaySwitchResult>(result);
}

Task<NopayStopResult> NopayApi::stop(NopayStopReason reason) {
  NopayCallOptions o;
  o.body = NopayJson{{"reason", std::string(nopayWire(reason))}};
  Task<NopayJson> calling =
      _send({.trial = NopayPresence::required}, "POST", "/nopay/stop", seconds(12), std::move(o));
  const NopayJson result = co_await calling;
  co_return nopayApiRead<NopayStopResult>(result);
}

// Carries the account's token as well as the trial credentials; without the latter it fails as
// unauthorized before anything is sent.
Task<TrialStatus> NopayApi::status() {
  Task<NopayJson> calling = _send({.auth = true, .trial = NopayPresence::required}, "GET",
                                  "/nopay/status", seconds(12), {});
  const NopayJson result = co_await calling;
  co_return nopayApiStatusOf(result);
}

Task<TrialStatus> NopayApi::endSeen() {
  Task<NopayJson> calling = _send({.auth = true, .trial = NopayPresence::required}, "POST",
                                  "/nopay/end-seen", seconds(12), {});
  const NopayJson result = co_await calling;
  co_return nopayApiStatusOf(result);
}

// Works with or without a trial, as the credentials are optional here. The answer is read by the
// lenient reader, so odd lists give empty sets and no failure.
Task<NopayEventsResult> NopayApi::postEvents(std::string deviceId, NopayJson events) {
  NopayCallOptions o;
  o.body = NopayJson{{"device_id", std::move(deviceId)}, {"events", std::move(events)}};
  o.addVia = true;
  // A rate-limited post fails at once, leaving the caller to decide when to send the events again.
  o.maxRateLimitRetries = 0;
  Task<NopayJson> calling =
      _send({.trial = NopayPresence::optional}, "POST", "/events", seconds(10), std::move(o));
  const NopayJson result = co_await calling;
  co_return NopayEventsResult::fromJson(result);
}

}  // namespace quelvo
