#pragma once
// The engine of a built trial: it follows the controller and the feed, keeps the few facts only
// the screens need (what the user is doing to the tunnel, why the last start failed, what was
// last seen) and turns all of it into one home view per change or second.
//
// The operations live in one file per concern: nopay_live_engine.cpp (state, view, ticker),
// nopay_live_engine_start.cpp (start, turn on and off), nopay_live_engine_offer.cpp (offer and
// prices), nopay_live_engine_keep*.cpp (keep, carry-over, test cart), nopay_live_engine_routes.cpp
// (route changes) and nopay_live_engine_end.cpp (end, notices, restore).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "features/nopay/events/nopay_test_cart.h"
#include "features/nopay/home/nopay_chip_order.h"
#include "features/nopay/home/nopay_end_notices.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/home/nopay_feed.h"
#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/home/nopay_live_collaborators.h"
#include "features/nopay/models/nopay_error.h"
#include "features/nopay/models/nopay_messages.h"
#include "features/nopay/models/nopay_offer.h"
#include "features/nopay/models/pick_plan.h"
#include "features/nopay/models/trial_status.h"
#include "features/nopay/offer/nopay_offer_service.h"
#include "features/nopay/state/nopay_controller.h"
#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

class NopayBcLive;
class NopayHeadProbe;
class NopayKeyProvider;

inline constexpr auto kNopayTickPeriod = std::chrono::seconds(1);
inline constexpr auto kNopayTurnOnLimit = std::chrono::seconds(12);
inline constexpr auto kNopayChangeCheckLimit = std::chrono::seconds(3);

// The refusal code of an offer that cannot start: an eligible one lacks only its price.
NopayErrorCode nopayErrorForOfferReason(const std::optional<NopayOffer>& offer);
// "" for ""; else the catalogue's name in the language, else the code itself.
std::string nopayCountryName(const std::string& code, const std::string& language);

// What the composition root hands the engine; every reference outlives it (`owned` keeps the
// built trial alive for as long as the engine lives).
struct NopayLiveEngineParts {
  NopayLiveCollaborators services;
  bool offersForGuests = true;
  std::function<std::string()> language;
  std::string storeName;
  std::shared_ptr<void> owned;
  // Flows B and C: flow C's speed measurement and the stage-2 key.
  std::shared_ptr<NopayHeadProbe> headProbe;
  NopayKeyProvider* keys = nullptr;
};

// The collaborators are public members under their own names (api, controller, feed, ...).
class NopayLiveEngine : public NopayEngine, public NopayLiveCollaborators {
 public:
  using PickHook = std::function<Task<std::optional<NopayPickPlan>>(NopayPickMeasurement)>;
  using Suppression = std::pair<std::string, std::string>;  // (reason, source)

  explicit NopayLiveEngine(NopayLiveEngineParts parts);
  ~NopayLiveEngine() override;
  NopayLiveEngine(const NopayLiveEngine&) = delete;
  NopayLiveEngine& operator=(const NopayLiveEngine&) = delete;

  // ---- contract, state and view (nopay_live_engine.cpp) ----
  NopayEventSink& sink() override { return feed; }
  NopayUiEvents& ui() override { return uiEvents; }
  // Built at most once per change or tick; readers in between get the same object, which stays
  // valid until the next build.
  const NopayHomeView& view() const override;
  // Cancels the ticker and leaves the controller and the feed.
  void dispose();
  // The one-second ticker runs (exactly while a trial is active, paused or busy).
  bool ticking() const { return ticker_.active(); }

  // ---- start, turn on and off (nopay_live_engine_start.cpp) ----
  Task<NopayStartResult> start(std::string attemptId, bool otherVpnAccepted) override;
  Task<bool> turnOn() override;
  Task<void> turnOff() override;
  // A flow brought the tunnel up itself with this connect answer.
  Task<void> tunnelUpOn(NopayConnect connect);
  Task<void> handOverTunnel() override;
  void dropAttempt(std::string attemptId) override;
  // Before a flow retries a failed start.
  void clearFailure();

  // ---- offer and prices (nopay_live_engine_offer.cpp) ----
  Task<std::optional<NopayStartResult>> ensureOffer() override;
  Task<bool> offerAvailable() override;
  std::optional<NopayPriceShown> priceShown();

  // ---- keep, carry-over and test cart (nopay_live_engine_keep*.cpp) ----
  Task<NopayKeepResult> keepSignedIn() override;
  Task<std::optional<Carryover>> carryover() override;
  Task<NopayCarryoverSnapshot> carryoverSnapshot() override;
  Task<std::optional<NopayTestCart>> testCart() override;
  Task<void> forgetTestCart() override;
  Task<void> paid() override;
  void ownVpns(int64_t count) override;
  Task<void> ownVpnFound() override;

  // ---- route changes (nopay_live_engine_routes.cpp) ----
  Task<bool> switchTo(NopayLocationOption option) override;
  Task<std::vector<NopayLocationOption>> locationOptions() override;
  Task<bool> setPairEntry(bool on) override;
  Task<bool> setIpv6(bool on) override;
  Task<bool> setLocalDirect(bool on) override;
  // The first entry (in order) with an exit in the country (trimmed, any case): (its id, that
  // exit's rank).
  static std::optional<std::pair<std::string, int64_t>> pairKeepingExit(
      const std::vector<EntryCandidate>& entries, std::string_view exitCountry);

  // ---- end, notices and restore (nopay_live_engine_end.cpp) ----
  Task<void> endSeen() override;
  std::optional<NopayEndInfo> spentEnd() const override;
  Task<void> refresh(bool signedIn) override;
  Task<void> noticeTapped(std::string kind) override;
  bool endSuppressed();
  bool secondSessionDue();
  Task<void> noticesAnswered(bool granted);
  Task<bool> shouldAskNotices();

  // ---- set at construction, beside the collaborators ----
  const bool offersForGuests;
  const std::string storeName;
  NopayUiEvents uiEvents;
  std::shared_ptr<NopayHeadProbe> headProbe;
  // The trial's key provider, for the fresh key of a single route's switch.
  NopayKeyProvider* keys = nullptr;
  NopayEndNotices endNotices;

  // Flows B and C's model, made on first use and disposed with the engine.
  NopayBcLive& bc();

  // ---- UI facts: read by flows and hooks ----
  bool signedIn = false;
  bool refreshedOnce = false;
  // The paid service took the tunnel: everything is hidden from then on.
  bool handedOver = false;
  bool restored = false;
  // What a failed start fixed; shown while no trial runs.
  std::optional<NopayHomeStage> pinnedStage;
  bool permissionDenied = false;
  std::optional<NopaySysextIssue> sysextIssue;
  bool pairTried = false;
  int64_t singlesTried = 0;
  // The trial runs on the server but its tunnel is off.
  bool tunnelDown = false;
  bool turningOff = false;
  // A turn-on or a route change is under way.
  bool turningOn = false;
  std::optional<NopayPlace> switchingTo;
  // "<trial id>:<session>:<bonus granted>" of the end the user has seen.
  std::optional<std::string> endShownKey;
  int64_t ownVpnCount = 0;
  std::string ownVpnsAccount;
  PickHook pickHook;
  bool restoredLive = false;
  bool existingCustomer = false;
  std::optional<std::pair<std::string, std::string>> otherAccountHint;  // (hint, kind)

  // ---- caches and memories ----
  std::optional<NopayIpv6State> ipv6State;
  std::optional<bool> profileIpv6;
  std::optional<int64_t> ipv6Trial;
  std::optional<int64_t> ipv6SavedTrial;
  std::optional<NopayEnvelope> envelope;
  NopayMode mode = NopayMode::single;
  std::optional<NopayTestCart> cart;
  std::string cartSignature;
  std::optional<Task<std::optional<NopayTestCart>>> cartLoad;
  std::optional<std::chrono::microseconds> switchWaitUntil;  // on the trial clock's monotonic
  std::optional<std::string> switchWaitCode;
  std::optional<int64_t> windowAskedTrial;
  std::optional<int64_t> offerTrial;
  std::optional<int64_t> suppressionLoggedTrial;
  std::optional<int64_t> existingNotedTrial;

  // ---- internal steps, shared by the engine's files ----
  // Drops the view, tracks IPv6, plans notices, runs the ticker while live, notifies.
  void _changed();
  void _dropView() const;
  bool _live() const;
  NopayHomeView _build();
  NopayChipState _chipState(NopayCheckCategory category, bool directApplied) const;
  std::optional<WallTime> _endsAt(const std::optional<ServerTime>& deadline);
  std::optional<int64_t> _switchWaitLeft() const;
  std::optional<Suppression> _suppression() const;
  bool _keepCardDue() const;
  void _trackIpv6();
  std::string _language() const;
  void _clearEndShownWhileLive();

  // Offer (nopay_live_engine_offer.cpp).
  std::optional<NopayOfferState>& _offer();
  void _adopt(NopayOfferState state);
  bool _startable();
  void _offerRechecked(NopayOfferState state);
  std::optional<NopayPriceStrings> _prices(const std::string& code, bool entryHome);
  bool _priceLoading();

  // Start (nopay_live_engine_start.cpp).
  struct Profile {
    NopayEnvelope envelope;
    NopayMode mode = NopayMode::single;
  };
  Task<std::optional<Profile>> _profile();
  // The offer of a stale start, asked anew; the start's own offer when none comes.
  Task<NopayOffer> _refreshOffer(NopayOffer fallback);
  void _keepProfile(const NopayConnect& connect);
  Task<void> _syncTunnel();
  // A tunnel that came up takes the trial's deadline to the daemon and plans the notices on it.
  Task<void> _pushDeadline();

  // Keep (nopay_live_engine_keep*.cpp).
  Task<void> _loadKept();
  std::optional<NopayTestCart> _cartForNow();
  void _rememberCart(const NopayHomeView& view);
  void _noteExistingCustomer();

  // End (nopay_live_engine_end.cpp).
  void _planNotices();
  // Gives the end notices their texts and shown callback, where they have none yet.
  void _giveNotices();

 private:
  std::function<std::string()> language_;
  // The last built view stays alive until the next build, so a reader's reference holds
  // across a change.
  mutable std::shared_ptr<const NopayHomeView> cachedView_;
  mutable std::shared_ptr<const NopayHomeView> heldView_;
  mutable int64_t viewGeneration_ = 0;
  std::optional<NopayOfferState> heldOffer_;
  Subscription priceListening_;
  std::optional<ServerTime> serverEndsAt_;
  std::optional<WallTime> localEndsAt_;
  std::optional<uint64_t> lastConnect_;  // NopayFeed::connectSerial of the last connect seen
  std::optional<uint64_t> lastStatus_;   // NopayState::statusStamp of the last status seen
  ScopedTimer ticker_;
  Subscription controllerListening_;
  Subscription feedListening_;
  std::shared_ptr<void> owned_;
  std::unique_ptr<NopayBcLive> bc_;
  bool disposed_ = false;

 public:
  // Ends with the engine: coroutines check it after every wait.
  LifetimeGuard guard;
};

}  // namespace quelvo
