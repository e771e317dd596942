#pragma once
// The trial's own API client: one operation per trial endpoint, each with its headers, attempt
// time-out, budget, retries and base fail-over, answering typed records or failing with
// NopayError. Successful answers that carry the server's time re-anchor the trial clock.
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "features/nopay/api/nopay_bases.h"
#include "features/nopay/api/nopay_http.h"
#include "features/nopay/identity/nopay_identity.h"
#include "features/nopay/identity/nopay_trial_store.h"
#include "features/nopay/models/nopay_messages.h"
#include "features/nopay/models/nopay_offer.h"
#include "features/nopay/models/trial_status.h"
#include "foundation/task.h"

namespace quelvo {

class NopayClock;

enum class NopayHeartbeatCause { signin, checkout };

template <>
struct NopayWire<NopayHeartbeatCause> {
  static constexpr std::array<std::pair<NopayHeartbeatCause, std::string_view>, 2> kNames{{
      {NopayHeartbeatCause::signin, "signin"},
      {NopayHeartbeatCause::checkout, "checkout"},
  }};
};

// What the events endpoint kept and dropped, by event id.
struct NopayEventsResult {
  std::set<std::string> acknowledgedIds;
  std::set<std::string> droppedIds;
  static NopayEventsResult fromJson(const NopayJson& map);
};

// Whether a call carries the trial credentials.
enum class NopayPresence { off, optional, required };

struct NopayHeaderSet {
  bool auth = false;
  const NopayDeviceIdentity* identity = nullptr;
  bool store = false;
  NopayPresence trial = NopayPresence::off;
};

struct NopayCallOptions {
  std::optional<NopayJson> body;
  std::map<std::string, std::string> query;
  bool addVia = false;
  std::optional<Duration> budget;
  // Time one more attempt on another base needs; also allows a second base switch.
  std::optional<Duration> repeatWindow;
  int maxRateLimitRetries = 3;
  bool waitBusyAfterResend = false;
  bool retryServerError = true;
};

struct NopayRoundTrip {
  bool resent = false;
  NopayHttpResponse response;
  std::chrono::microseconds rtt{0};
};

class NopayApi {
 public:
  using CredentialsProvider = std::function<std::optional<NopayTrialCredentials>()>;
  using AccessTokenProvider = std::function<std::optional<std::string>()>;
  using Sleep = std::function<Task<void>(Duration)>;
  using IdentityProvider = std::function<Task<NopayDeviceIdentity>()>;

  // The clock must outlive the client. The token defaults to the signed-in account's, the sleep
  // to a scheduler wait.
  NopayApi(std::shared_ptr<NopayHttpSender> transport, NopayEndpoints endpoints,
           NopayClientInfo info, NopayClock& clock, CredentialsProvider credentials,
           AccessTokenProvider accessToken = {}, Sleep sleep = {});
  ~NopayApi();
  NopayApi(const NopayApi&) = delete;
  NopayApi& operator=(const NopayApi&) = delete;

  Task<NopayOffer> fetchOffer(IdentityProvider identity);
  Task<NopayStart> start(NopayStartRequest request, std::optional<NopayDeviceIdentity> identity);
  Task<NopayConnect> connect(NopayConnectRequest request,
                             std::optional<Duration> timeout = std::nullopt);
  Task<NopayConfirm> confirm(NopayConfirmRequest request);
  Task<TrialStatus> heartbeat(NopayHeartbeatPhase phase, NopayHeartbeatCause cause);
  Task<NopayExtend> extend(NopayExtendRequest request);
  Task<NopaySwitchResult> switchRoute(NopaySwitchRequest request, Duration timeout);
  Task<NopayStopResult> stop(NopayStopReason reason);
  Task<TrialStatus> status();
  Task<TrialStatus> endSeen();
  Task<NopayEventsResult> postEvents(std::string deviceId, NopayJson events);
  // Races every candidate; the winner becomes the remembered base. Never fails.
  Task<NopayRaceResult> raceBases();

  const NopayEndpoints& endpoints() const { return endpoints_; }
  const std::optional<NopayBase>& rememberedBase() const { return remembered_; }

  // 2, 4, 8, 16, 32 then 60 s, or the server's longer wait; never over 60 s.
  static Duration rateLimitBackoff(int retry, std::optional<std::chrono::seconds> serverWait);
  // A busy answer's wait before the next try: the server's, at most 2 s (2 s without one).
  static Duration busyWait(std::optional<std::chrono::seconds> serverWait);

  // ---- the call engine (nopay_api_call.cpp) ----
  Task<std::map<std::string, std::string>> _headers(NopayHeaderSet set);
  Task<NopayJson> _call(std::map<std::string, std::string> headers, std::string method,
                        std::string path, Duration attemptTimeout, NopayCallOptions options);
  // The headers of `set`, then the call with them.
  Task<NopayJson> _send(NopayHeaderSet set, std::string method, std::string path,
                        Duration attemptTimeout, NopayCallOptions options);
  Task<NopayRoundTrip> _roundTrip(NopayHttpRequest request, Duration attemptTimeout,
                                  std::optional<std::chrono::microseconds> budget,
                                  std::optional<Duration> repeatWindow, bool addVia);
  Task<NopayBase> _chooseBase();
  Task<NopayRaceResult> _raceExcluding(std::set<std::string> urls);

 private:
  Task<NopayOffer> offerRequest(const NopayDeviceIdentity* identity);
  void observeTime(const NopayJson& result, std::chrono::microseconds rtt);
  // Throws a network failure when the client went while the caller waited.
  static void stillThere(bool alive);

  std::shared_ptr<NopayHttpSender> transport_;
  NopayEndpoints endpoints_;
  NopayClientInfo info_;
  NopayClock& clock_;
  CredentialsProvider credentials_;
  AccessTokenProvider accessToken_;
  Sleep sleep_;
  NopayApiRace race_;
  std::optional<NopayBase> remembered_;
  std::chrono::microseconds rememberedAt_{0};
  // False once the client is gone: a call whose request outlived it (the trial torn down while
  // it waited on the network) ends as a network failure before it touches the client again.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quelvo
