#pragma once
// The recurring subscriptions page's state: what was loaded, the payment polls of authorised
// first payments, the one action that may run, and the page's notice. Every continuation checks
// the page's lifetime and its account before it touches anything.
#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/active_service.h"
#include "models/recurring_subscription.h"
#include "pages/recurring_subscription_page/recurring_subscription_page.h"
#include "services/my_api/my_api.h"
#include "utils/seam.h"
#include "utils/service_dates.h"
#include "widgets/geometry.h"

namespace quelvo {

struct ChangeLocationArgs;

inline constexpr auto kRecurringPollInterval = std::chrono::seconds(5);
inline constexpr int kRecurringPollAttempts = 24;
inline constexpr const char* kRecurringScreen = "RecurringSubscriptionPage";

using RecurringTest = std::function<bool()>;
using RecurringWait = std::function<bool(const RecurringSubscription&)>;

// What the cancel dialog is shown with.
struct CancelReasonDialogArgs {
  std::string title, body, confirmLabel, keepLabel, elementKey;
  bool checkOffer = false;  // the connection check may be offered
};
// The dialog's answer: a reason and comment, and at most one of the two offers taken.
struct CancelChoice {
  std::optional<std::string> reason, comment;
  bool wantsHelp = false;
  bool wantsCheck = false;
};

struct RecurringSubscriptionSeams {
  // The cancel reason dialog; nothing when the user keeps the subscription. Until it exists, the
  // one confirmation dialog with the same texts answers a choice without reason or offer.
  Seam<Task<std::optional<CancelChoice>>(BuildContext*, CancelReasonDialogArgs)>
      showCancelReasonDialog;

  RecurringSubscriptionSeams();
  static void resetForTest();
};
RecurringSubscriptionSeams& recurringSubscriptionSeams();

// One action's ownership, taken at its start.
struct RecurringAction {
  RecurringTest current;
  OwnerTest test;
  int64_t revision = 0;
  AccountRequestScope scope{0, "", std::nullopt, 0};
};

// Whether a store's "manage_url" may open: https with a host.
bool recurringManageUrlOpens(const std::string& url);

class RecurringSubscriptionPageState : public State<RecurringSubscriptionPage> {
 public:
  void initState() override;
  void dispose() override;
  Widget build(BuildContext& context) override;

  // ---- loading and the payment watch (recurring_subscription_load.cpp) ----
  bool _consumerCurrent() const;
  Task<void> _load();
  Task<void> _reload(bool replaceActions = true);
  std::vector<RecurringSubscription> _ofThisVpn(
      const std::vector<RecurringSubscription>& list) const;
  void _watchAuthorized();
  // Polls while the subscription waits for its payment (status "pending", or while waitWhile
  // holds when given; then settled is said once it no longer does).
  Task<void> _pollUntilPaid(int64_t id, RecurringTest callerCurrent = {},
                            RecurringWait waitWhile = {}, std::string settled = {});
  // The card says that a payment handed to the browser is awaited while the page polls for it.
  Task<void> _awaitSettled(int64_t id, RecurringTest callerCurrent, RecurringWait waitWhile,
                           std::string settled);
  void _say(const std::string& text, bool error = false,
            std::optional<int64_t> noticeRevision = std::nullopt);
  // Runs `action` as the busy subscription's; nothing when busy or not current.
  template <class T>
  Task<std::optional<T>> _run(const RecurringSubscription& subscription,
                              std::function<Task<T>()> action, RecurringTest isCurrent);
  void _track(const std::string& event, const RecurringSubscription& subscription, bool ok,
              nlohmann::ordered_json extra = nlohmann::ordered_json::object());

  // ---- actions on one subscription (recurring_subscription_actions.cpp) ----
  bool _resumeAllowed(const RecurringSubscription& subscription) const;
  // Nothing while another action runs; else raises the generation and captures the ownership.
  std::optional<RecurringAction> _actionStart();
  Task<void> _resume(RecurringSubscription subscription);
  Task<void> _applyQuantity(RecurringSubscription subscription);
  Task<void> _payAgain(RecurringSubscription subscription);
  Task<void> _confirmPayment(RecurringSubscription subscription);
  static Task<bool> _confirmInside(RecurringSubscriptionPageState* page, Alive alive, int64_t id,
                                   RecurringAction action);
  Task<void> _closePending(RecurringSubscription subscription);
  Task<void> _cancel(RecurringSubscription subscription);
  Task<void> _cancelService(RecurringSubscription subscription, int64_t serviceId);
  Task<void> _openService(RecurringSubscription subscription, int64_t serviceId);
  // Asks why the user cancels, offering the connection check when nothing failed lately: the
  // choice when it is to cancel; nothing when the dialog closed, the action went stale, or the
  // user took the check (on checkTarget) or the help (for helpIds) instead.
  Task<std::optional<CancelChoice>> _askCancelReason(CancelReasonDialogArgs args,
                                                     bool recentFailures, RecurringAction a,
                                                     std::string checkTarget,
                                                     std::vector<int64_t> helpIds);
  Task<void> _retentionHelp(CancelChoice choice, std::vector<int64_t> serviceIds);
  Task<void> _retentionCheck(std::string target);
  Task<void> _payRenewal(RecurringSubscription subscription);

  // ---- slots and one-time plans (recurring_subscription_slots.cpp) ----
  std::vector<RecurringSubscription> _payingSubscriptions() const;
  bool _isShared(const RecurringSubscription& subscription) const;
  int64_t _totalAvailableSlots() const;
  int64_t _personalFreeSlots() const;
  std::vector<ActiveServicePtr> _oneTimePlans() const;
  std::vector<ActiveServicePtr> _listedOneTime() const;
  Task<void> _useFreeSlot();
  Task<void> _useSharedSlot();
  Task<void> _addSharedSlot();
  Task<void> _addPaidVpn();
  Task<void> _openSharing();
  // Pushes a page, waits until it is left and reloads while still current.
  // Opens a page of the route (through `open`) and reloads once it closes; nothing without one.
  Task<void> _visit(std::string route, std::function<Task<std::any>()> open);
  Task<void> _visitLocations(const char* route, ChangeLocationArgs args);

  // ---- layout (recurring_subscription_layout.cpp, recurring_subscription_cards.cpp) ----
  Widget _body(BuildContext& context);
  Widget _messageWidget();
  Widget _addVpnCard();
  Widget _oneTimeCard(BuildContext& context, const ActiveServicePtr& service);
  Widget _happConnectCard();
  Widget _allServicesButton();
  Widget _card(BuildContext& context, const RecurringSubscription& subscription);
  std::string _title(const RecurringSubscription& subscription) const;
  Color _titleColor(const RecurringSubscription& subscription) const;
  Widget _tierBadge(const RecurringSubscription& subscription) const;
  static std::string _methodLabel(const RecurringSubscription& subscription);
  Widget _sharedSlotsRow(const RecurringSubscription& subscription, bool busy);
  Widget _serviceChip(const RecurringSubscription& subscription, int64_t serviceId, bool busy);
  Widgets _actions(const RecurringSubscription& subscription, bool gatewayOrder, int64_t chosen);
  std::string _date(BuildContext& context, std::optional<WallTime> date) const;
  Task<void> _renewOneTime(std::string serviceId);
  Task<void> _openServiceHistory();

  std::optional<std::string> _serviceIdParam() const { return widget().args.serviceId; }

  std::vector<RecurringSubscription> _subscriptions;
  std::vector<ActiveServicePtr> _services;
  bool _servicesLoading = true;
  bool _loading = true;
  bool _gatewayAllowed = false;
  std::optional<AccountRequestScope> _consumerAccount;
  Generation _loadToken;
  int64_t _actionGeneration = 0;
  std::map<int64_t, uint64_t> _pollTokens;
  // Subscriptions whose payment, opened from this page, is awaited.
  std::set<int64_t> _awaiting;
  uint64_t _pollSerial = 0;
  std::optional<int64_t> _busyId;
  std::optional<std::string> _message;
  bool _messageIsError = false;
  int64_t _noticeSerial = 0;
  std::optional<std::pair<int64_t, int64_t>> _noticeRecord;
  std::map<int64_t, int64_t> _quantityDrafts;
  SubscriptionSlots _slots;
  std::set<int64_t> _watched;

  Subscription _restoreListener;
  Subscription _happListener;
};

template <class T>
Task<std::optional<T>> RecurringSubscriptionPageState::_run(
    const RecurringSubscription& subscription, std::function<Task<T>()> action,
    RecurringTest isCurrent) {
  if (_busyId || (isCurrent && !isCurrent())) co_return std::nullopt;
  const Alive alive = this->alive();
  const int64_t id = subscription.id;
  setState([&] {
    _busyId = id;
    _message.reset();
  });
  // Cleared on every way out while the page lives, also when the action throws.
  struct BusyClear {
    RecurringSubscriptionPageState* page;
    Alive alive;
    ~BusyClear() {
      if (alive && page->mounted()) page->setState([p = page] { p->_busyId.reset(); });
    }
  } clear{this, alive};
  Task<T> running = action();
  T result = co_await running;
  if (!alive || (isCurrent && !isCurrent())) co_return std::nullopt;
  co_return std::optional<T>(std::move(result));
}

}  // namespace quelvo
