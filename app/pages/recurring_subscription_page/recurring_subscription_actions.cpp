// The actions on one subscription: resume, change the quantity, pay again, confirm a payment,
// close an unpaid order, cancel the subscription or one of its services (after the cancel
// dialog's offers of help and of a connection check) and open a service's settings.
#include <algorithm>

#include "localization/translations.h"
#include "models/lenient_text.h"
#include "pages/home/connection_check_opener.h"
#include "pages/home/home_tray.h"
#include "pages/recurring_subscription_page/recurring_service_name.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "services/checkout/checkout_window.h"
#include "services/invite_after_payment.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/recurring_subscription_api.h"
#include "services/my_api/service_api.h"
#include "services/my_vpn/connection_failure_memory.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/page_route_args.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

// Until the cancel reason dialog exists: the one confirmation dialog, answering a choice without
// reason, comment or offer.
Task<std::optional<CancelChoice>> recurringConfirmCancel(BuildContext* context,
                                                         CancelReasonDialogArgs args) {
  // Without a context there is nothing to show a dialog on, and the answer is the same as a
  // refusal.
  if (context == nullptr) co_return std::nullopt;
  ConfirmDialogExtras extras = dangerConfirmExtras();
  extras.cancelText = args.keepLabel;
  auto asking = showAppConfirmDialog(*context, args.body, args.elementKey, args.confirmLabel,
                                     args.title, extras);
  const std::optional<bool> answer = co_await asking;
  // A refusal and a dialog closed without an answer (an empty optional) both end here, so nothing
  // is cancelled unless confirmed.
  if (answer != true) co_return std::nullopt;
  co_return CancelChoice{};
}

// Chooses the support category from the cancel reason: "too_expensive" goes to billing, "slow" to
// connection, and an empty or unknown reason to other.
SupportCategory recurringRetentionCategory(const std::string& reason) {
  if (reason == "too_expensive" || reason == "not_needed" || reason == "testing") {
    return SupportCategory::billing;
  }
  if (reason == "not_working" || reason == "slow") return SupportCategory::connection;
  return SupportCategory::other;
}

// A failure without a message of its own still needs words, so the general error text stands in.
template <class T>
std::string recurringFailureText(const DataOrFailure<T>& result) {
  return result.message() ? result.message()->display() : tr("unexpected_error");
}

// A failed answer shows as the action's error, tied to the account the action started on; true
// when it failed.
template <class T>
bool recurringShowsFailure(RecurringSubscriptionPageState& page, const DataOrFailure<T>& result,
                           const RecurringAction& a) {
  if (result.isSuccess()) return false;
  page._say(recurringFailureText(result), true, a.revision);
  return true;
}

// A finished action: its notice, then the list as the server has it now.
Task<void> recurringDoneAndReload(RecurringSubscriptionPageState& page, std::string notice) {
  // The notice is up before the reload starts, so the user need not wait for the list to learn the
  // result.
  page._say(notice);
  auto reloading = page._reload(false);
  co_await reloading;
}

void refreshRecurringServices(const AccountRequestScope& scope) {
  // Runs on its own; the action that calls this goes on without waiting for the cache.
  spawn(ActiveServicesCacheService::requestRefresh({.accountScope = scope}),
        "recurring services refresh");
}

}  // namespace

// Holds the cancel dialog as a replaceable entry with recurringConfirmCancel as its default.
// _askCancelReason goes through this object and not straight to the function, so a replacement
// reaches both kinds of cancel.
RecurringSubscriptionSeams::RecurringSubscriptionSeams()
    : showCancelReasonDialog("showCancelReasonDialog", recurringConfirmCancel) {}

void RecurringSubscriptionSeams::resetForTest() {
  renewProcessInstance<RecurringSubscriptionSeams>();
}

RecurringSubscriptionSeams& recurringSubscriptionSeams() {
  return processInstance<RecurringSubscriptionSeams>();
}

// Where _gatewayAllowed is false, a "paypal" subscription can't be resumed while other providers
// still can; _actions then shows a note instead of the button.
bool RecurringSubscriptionPageState::_resumeAllowed(const RecurringSubscription& s) const {
  return _gatewayAllowed || s.provider != "paypal";
}

// Opens an action, or refuses while another has a card busy. The result carries what the action
// needs after each wait: current() to see if it still counts, test as the same question for the
// API calls, and the account's scope and revision as they were at the start.
std::optional<RecurringAction> RecurringSubscriptionPageState::_actionStart() {
  if (_busyId) return std::nullopt;
  // The number is raised even if the start is refused further down. An action with generation 7
  // stops counting once 8 is taken, so of two actions waiting at the same time the earlier one
  // drops its result at its next check.
  const int64_t generation = ++_actionGeneration;
  const Alive alive = this->alive();
  RecurringAction action;
  action.current = [this, alive, generation] {
    // alive comes first, as the other terms read the page's members.
    return alive && _consumerCurrent() && _actionGeneration == generation;
  };
  if (!action.current()) return std::nullopt;
  action.revision = MyAPI::accountRevision().value();
  action.scope = *_consumerAccount;
  action.test = [current = action.current] { return std::optional<bool>(current()); };
  return action;
}

Task<void> RecurringSubscriptionPageState::_resume(RecurringSubscription s) {
  auto action = _actionStart();
  // The conditions of the resume button are tested again, because _gatewayAllowed may have changed
  // since the card was drawn.
  if (!action || s.managedBy != "gateway" || !s.canResume || !_resumeAllowed(s)) co_return;
  const RecurringAction a = *action;
  auto running = _run<RecurringQuantityResult>(
      s,
      [id = s.id, a] {
        return RecurringSubscriptionApi::resumeRecurringSubscription(id, a.scope, a.test);
      },
      a.current);
  const std::optional<RecurringQuantityResult> result = co_await running;
  if (!result || !a.current()) co_return;
  // A message in the result marks a refusal; without one the call succeeded and its status is
  // worth reporting.
  const bool ok = !result->message;
  nlohmann::ordered_json extra = nlohmann::ordered_json::object();
  if (ok) extra["status"] = result->status;
  _track("subscription_resumed", s, ok, extra);
  if (!ok) {
    _say(*result->message, true, a.revision);
    co_return;
  }
  std::string notice = tr("recurring_resumed_message");
  // A resume can need the user's approval at the provider. After a successful checkout the resumed
  // notice stays; with another outcome it changes to the pending approval one, and the list is
  // reloaded in both cases.
  if (result->status == "pending_approval" && result->approveUrl && !result->approveUrl->empty()) {
    auto paying = CheckoutWindow::openPayment(*result->approveUrl, "recurring_resume",
                                              {.title = tr("checkout_window_title")});
    const CheckoutOutcome outcome = co_await paying;
    if (!a.current()) co_return;
    if (outcome != CheckoutOutcome::success) notice = tr("recurring_quantity_pending_approval");
  }
  auto done = recurringDoneAndReload(*this, notice);
  co_await done;
}

Task<void> RecurringSubscriptionPageState::_applyQuantity(RecurringSubscription s) {
  auto action = _actionStart();
  if (!action) co_return;
  const RecurringAction a = *action;
  const auto draft = _quantityDrafts.find(s.id);
  // The draft is read before the first wait, since the iterator may not outlive changes to the
  // map. With quantity 3 and draft 5, 5 is sent; with no draft, wanted equals quantity and nothing
  // is sent.
  const int64_t wanted = draft != _quantityDrafts.end() ? draft->second : s.quantity;
  if (wanted == s.quantity) co_return;
  auto running = _run<RecurringQuantityResult>(
      s,
      [id = s.id, wanted, a] {
        return RecurringSubscriptionApi::setRecurringQuantity(id, wanted, a.scope, a.test);
      },
      a.current);
  const std::optional<RecurringQuantityResult> result = co_await running;
  if (!result || !a.current()) co_return;
  const bool ok = !result->message;
  _track("subscription_quantity_changed", s, ok, {{"from", s.quantity}, {"to", wanted}});
  if (!ok) {
    _say(*result->message, true, a.revision);
    co_return;
  }
  // The draft goes once the server took it; after a failure it stays, so the editor keeps the
  // user's number. It is erased by id, not through the iterator found before the wait.
  setState([&] { _quantityDrafts.erase(s.id); });
  auto done = recurringDoneAndReload(*this, tr("recurring_quantity_applied"));
  co_await done;
}

// Asks for a new checkout address for an unpaid order, opens it, reloads, then polls for the
// payment and may end with an invitation.
Task<void> RecurringSubscriptionPageState::_payAgain(RecurringSubscription s) {
  auto action = _actionStart();
  if (!action || !_gatewayAllowed) co_return;
  const RecurringAction a = *action;
  const Alive alive = this->alive();
  auto running = _run<DataOrFailure<std::string>>(
      s,
      [id = s.id, a] {
        return RecurringSubscriptionApi::reopenRecurringCheckout(id, a.scope, a.test);
      },
      a.current);
  const std::optional<DataOrFailure<std::string>> result = co_await running;
  if (!result || !a.current()) co_return;
  _track("subscription_pay_again", s, result->isSuccess());
  // A success without an address has nothing to open and is handled as a failure, with the general
  // error text if no message came with it.
  if (!result->isSuccess() || !result->value()) {
    _say(recurringFailureText(*result), true, a.revision);
    co_return;
  }
  auto paying = CheckoutWindow::openPayment(*result->value(), "recurring_pay_again",
                                            {.title = tr("checkout_window_title")});
  const CheckoutOutcome outcome = co_await paying;
  if (!a.current()) co_return;
  refreshRecurringServices(a.scope);
  if (outcome == CheckoutOutcome::cancel) {
    _say(tr("checkout_cancelled"));
  } else if (outcome == CheckoutOutcome::failed) {
    // Said in the page's plain colour, yet reported as a notice of this account.
    _say(tr("unexpected_error"), false, a.revision);
  } else {
    _say(tr("checkout_pending"));
  }
  auto reloading = _reload(false);
  co_await reloading;
  if (!alive || !a.current()) co_return;
  // After cancel or failed there is no payment to expect. The other three go on to polling, as
  // neither closed nor external rules a payment out.
  if (outcome != CheckoutOutcome::success && outcome != CheckoutOutcome::closed &&
      outcome != CheckoutOutcome::external) {
    co_return;
  }
  auto polling = _pollUntilPaid(s.id, a.current);
  co_await polling;
  if (!alive || !a.current() || !mounted()) co_return;
  // s is the copy from before the payment, so the current state is looked up again in the list. A
  // subscription gone from it, not active, or on trial gets no invitation.
  const auto it = std::find_if(_subscriptions.begin(), _subscriptions.end(),
                               [&](const auto& x) { return x.id == s.id; });
  if (it == _subscriptions.end() || !it->isActive() || it->onTrial) co_return;
  auto& invite = InviteAfterPayment::instance();
  auto offer = invite.prepare(InviteTrigger::gateway);
  auto presenting = invite.present(rootNavigator(), std::move(offer));
  co_await presenting;
}

Task<void> RecurringSubscriptionPageState::_confirmPayment(RecurringSubscription s) {
  // Tested before _actionStart, so that a call refused here does not outdate an action already
  // under way.
  if (_busyId || !_gatewayAllowed || !s.needsPaymentConfirmation()) co_return;
  auto action = _actionStart();
  if (!action) co_return;
  const RecurringAction a = *action;
  RecurringSubscriptionPageState* page = this;
  const Alive alive = this->alive();
  // The card stays busy until the payment page was handed over and the page reloaded.
  auto running = _run<bool>(
      s,
      [page, alive, id = s.id, a]() -> Task<bool> {
        return RecurringSubscriptionPageState::_confirmInside(page, alive, id, a);
      },
      a.current);
  const std::optional<bool> opened = co_await running;
  // opened is true once _confirmInside got through the handover and the reload; empty and false
  // both end the action here.
  if (opened != true || !alive || !a.current()) co_return;
  // The binding is done in the browser: the card waits for the subscription to leave past due.
  auto settling = _awaitSettled(
      s.id, a.current,
      [](const RecurringSubscription& x) {
        // The test answers true while the subscription is still unsettled, so the wait is over
        // when it is neither past due nor in need of confirmation.
        return x.status == "past_due" || x.needsPaymentConfirmation();
      },
      tr("recurring_paid_message"));
  co_await settling;
}

// Gets the page as a pointer with its alive token, and checks the token after each wait before
// touching the page again.
Task<bool> RecurringSubscriptionPageState::_confirmInside(RecurringSubscriptionPageState* page,
                                                          Alive alive, int64_t id,
                                                          RecurringAction a) {
  auto asking = RecurringSubscriptionApi::resubscribeRecurringSubscription(id, a.scope, a.test);
  const DataOrFailure<std::string> result = co_await asking;
  if (!alive || !a.current()) co_return false;
  if (result.isSuccess() && result.value() && !result.value()->empty()) {
    CheckoutWindowOptions options;
    options.armReturn = false;
    options.title = tr("checkout_window_title");
    auto paying = CheckoutWindow::openPayment(*result.value(), "recurring_resubscribe", options);
    // The checkout's outcome is not looked at: the list is reloaded and the answer is true
    // whatever it was, as the result shows in the subscription's own state.
    co_await paying;
    if (!alive || !a.current()) co_return false;
    auto reloading = page->_reload(false);
    co_await reloading;
    co_return true;
  }
  // A success with no address has no failure message to show, so it gets the general text.
  page->_say(result.isSuccess() ? tr("unexpected_error") : recurringFailureText(result), true,
             a.revision);
  co_return false;
}

// Cancels an unpaid order without asking first, unlike _cancel. Both report the same event name,
// told apart by the pending field.
Task<void> RecurringSubscriptionPageState::_closePending(RecurringSubscription s) {
  auto action = _actionStart();
  if (!action) co_return;
  const RecurringAction a = *action;
  auto running = _run<DataOrFailure<RecurringSubscription>>(
      s,
      [id = s.id, a] {
        return RecurringSubscriptionApi::cancelRecurringSubscription(id, a.scope, a.test);
      },
      a.current);
  const auto result = co_await running;
  if (!result || !a.current()) co_return;
  _track("subscription_cancelled", s, result->isSuccess(), {{"pending", true}});
  if (recurringShowsFailure(*this, *result, a)) co_return;
  auto reloading = _reload(false);
  co_await reloading;
}

// Shows the cancel dialog for _cancel and _cancelService. A choice comes back when the user wants
// to go on cancelling; closing the dialog, asking for a check or asking for help all return
// nullopt, and the callers then stop with nothing cancelled.
Task<std::optional<CancelChoice>> RecurringSubscriptionPageState::_askCancelReason(
    CancelReasonDialogArgs args, bool recentFailures, RecurringAction a, std::string checkTarget,
    std::vector<int64_t> helpIds) {
  const Alive alive = this->alive();
  args.checkOffer = !recentFailures;
  auto dialog = recurringSubscriptionSeams().showCancelReasonDialog(&context(), args);
  const std::optional<CancelChoice> choice = co_await dialog;
  if (!choice || !alive || !a.current()) co_return std::nullopt;
  // The check is looked at first, so it wins if both wishes are set.
  if (choice->wantsCheck) {
    auto checking = _retentionCheck(std::move(checkTarget));
    co_await checking;
    co_return std::nullopt;
  }
  if (choice->wantsHelp) {
    auto helping = _retentionHelp(*choice, std::move(helpIds));
    co_await helping;
    co_return std::nullopt;
  }
  co_return choice;
}

Task<void> RecurringSubscriptionPageState::_cancel(RecurringSubscription s) {
  auto action = _actionStart();
  if (!action) co_return;
  const RecurringAction a = *action;
  const Alive alive = this->alive();
  AppActionEvents::send("subscription_cancel_opened",
                        {{"subscription_id", s.id}, {"trial", s.onTrial}});
  auto asking = ConnectionFailureMemory::hadRecentFailure();
  const bool recentFailures = co_await asking;
  // The dialog needs the page's context, so the page must still be mounted after this wait.
  if (!alive || !a.current() || !mounted()) co_return;
  const int64_t count = static_cast<int64_t>(s.serviceIds.size());
  CancelReasonDialogArgs args;
  args.title =
      tr(s.onTrial ? "recurring_trial_cancel_confirm_title" : "recurring_cancel_confirm_title");
  // The trial text names the trial's end, or the period's end when no trial date is known; count
  // picks the plural form.
  args.body =
      s.onTrial
          ? trPlural("recurring_trial_cancel_confirm_body", double(count),
                     {{"count", std::to_string(count)},
                      {"date", _date(context(), s.trialUntil ? s.trialUntil : s.currentPeriodEnd)}})
          : trPlural("recurring_cancel_confirm_body", double(count),
                     {{"count", std::to_string(count)}});
  args.confirmLabel = tr("recurring_cancel_confirm_yes");
  args.keepLabel = tr(s.onTrial ? "recurring_trial_keep" : "recurring_cancel_keep");
  args.elementKey = "recurring-cancel-confirm";
  auto askingWhy =
      _askCancelReason(std::move(args), recentFailures, a, "subscription", s.serviceIds);
  const std::optional<CancelChoice> choice = co_await askingWhy;
  if (!choice) co_return;
  CancelReasonArgs reason{choice->reason, choice->comment};
  auto running = _run<DataOrFailure<RecurringSubscription>>(
      s,
      [id = s.id, a, reason] {
        return RecurringSubscriptionApi::cancelRecurringSubscription(id, a.scope, a.test, reason);
      },
      a.current);
  const auto result = co_await running;
  if (!result || !a.current()) co_return;
  // The event gets the reason and whether a comment was written, not its text; a comment of spaces
  // is trimmed to nothing and counts as none.
  _track("subscription_cancelled", s, result->isSuccess(),
         nlohmann::ordered_json{{"reason", choice->reason.value_or("")},
                                {"has_comment", !trimText(choice->comment.value_or("")).empty()},
                                {"trial", s.onTrial},
                                {"no_recent_failures", !recentFailures}});
  if (recurringShowsFailure(*this, *result, a)) co_return;
  auto done = recurringDoneAndReload(*this, tr("recurring_canceled_message"));
  co_await done;
}

// Follows the course of _cancel, but for a single service: a help request names that id alone, and
// the cancel goes to ServiceApi instead of the subscription's API.
Task<void> RecurringSubscriptionPageState::_cancelService(RecurringSubscription s,
                                                          int64_t serviceId) {
  auto action = _actionStart();
  if (!action) co_return;
  const RecurringAction a = *action;
  const Alive alive = this->alive();
  auto asking = ConnectionFailureMemory::hadRecentFailure();
  const bool recentFailures = co_await asking;
  if (!alive || !a.current() || !mounted()) co_return;
  const std::string sid = std::to_string(serviceId);
  CancelReasonDialogArgs args;
  const std::string name =
      recurringServiceName(_services, s.serviceIds, serviceId, Translations::language());
  args.title = tr("recurring_cancel_service_title", {{"id", sid}, {"name", name}});
  args.body = tr("recurring_cancel_service_body", {{"id", sid}, {"name", name}});
  // A store-managed subscription gets an extra paragraph in the body, set off by an empty line.
  if (s.isStoreManaged()) args.body += "\n\n" + tr("recurring_cancel_service_store_hint");
  args.confirmLabel = tr("recurring_cancel_service_confirm");
  args.keepLabel = tr("recurring_cancel_service_keep");
  args.elementKey = "recurring-cancel-service-confirm-" + sid;
  auto askingWhy = _askCancelReason(std::move(args), recentFailures, a, "service", {serviceId});
  const std::optional<CancelChoice> choice = co_await askingWhy;
  if (!choice) co_return;
  CancelServiceArgs cancel;
  cancel.accountScope = a.scope;
  cancel.isCurrent = a.test;
  cancel.reason = choice->reason;
  cancel.comment = choice->comment;
  auto running = _run<DataOrFailure<std::string>>(
      s, [serviceId, cancel] { return ServiceApi::cancelSubscriptionService(serviceId, cancel); },
      a.current);
  const auto result = co_await running;
  if (!result || !a.current()) co_return;
  _track("subscription_service_cancelled", s, result->isSuccess(),
         nlohmann::ordered_json{{"service_id", serviceId},
                                {"reason", choice->reason.value_or("")},
                                {"has_comment", !trimText(choice->comment.value_or("")).empty()},
                                {"no_recent_failures", !recentFailures}});
  if (recurringShowsFailure(*this, *result, a)) co_return;
  // After a successful cancel the services cache is refreshed as well as this page.
  refreshRecurringServices(a.scope);
  auto done =
      recurringDoneAndReload(*this, tr("recurring_service_canceled_message", {{"id", sid}}));
  co_await done;
}

Task<void> RecurringSubscriptionPageState::_retentionHelp(CancelChoice choice,
                                                          std::vector<int64_t> serviceIds) {
  if (!mounted()) co_return;
  std::string ids;
  // Joins the ids with commas: 1485 and 1486 become "1485, 1486", and an empty list leaves the
  // text empty.
  for (int64_t id : serviceIds) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  const std::string reason = choice.reason.value_or("");
  const std::string text = tr("cancel_offer_request") + " " +
                           tr("recurring_cancel_reason_" + reason) + "\nVPN: " + ids + "\n" +
                           choice.comment.value_or("");
  auto pushed = pages().open<SupportPageArgs>(context(), kRetentionSupportRoute,
                                              {.source = "app_support",
                                               .prefilledText = text,
                                               .category = recurringRetentionCategory(reason)});
  co_await pushed;
}

Task<void> RecurringSubscriptionPageState::_retentionCheck(std::string target) {
  if (!mounted()) co_return;
  AppActionEvents::send("subscription_cancel_check_opened", {{"target", target}});
  ConnectionCheckPageArgs args;
  // The status is asked anew each time the probe is called, while vpnSelected is fixed as it is
  // now.
  args.probes.status = [] { return MyVPN::status(); };
  args.vpnSelected = MyVPN::activeProtocolType().has_value();
  // Its advice may still be another location, as the home screen's check says for own services.
  args.locationChangeOffered = true;
  BuildContext* at = &context();
  const Alive alive = this->alive();
  // The check page may call this after this page is gone, so alive is tested before the context
  // pointer is used.
  args.openSupport = [at, alive](std::string report) {
    if (!alive) return;
    spawn(pages().open<SupportPageArgs>(*at, kRetentionSupportRoute,
                                        {.source = "app_support",
                                         .prefilledText = std::move(report),
                                         .category = SupportCategory::connection}),
          "support");
  };
  auto pushed = pages().open(context(), kRetentionConnectionCheckRoute, args);
  co_await pushed;
}

Task<void> RecurringSubscriptionPageState::_openService(RecurringSubscription s,
                                                        int64_t serviceId) {
  auto action = _actionStart();
  if (!action) co_return;
  const RecurringAction a = *action;
  const Alive alive = this->alive();
  // Reads the services anew instead of using _services, so the settings page opens with the
  // current state of the service.
  auto running = _run<DataOrFailure<ActiveServiceList>>(
      s,
      [a] {
        return ActiveServicesApi::getActiveServices({.accountScope = a.scope, .isCurrent = a.test});
      },
      a.current);
  const auto result = co_await running;
  if (!result || !a.current()) co_return;
  if (recurringShowsFailure(*this, *result, a)) co_return;
  const std::string sid = std::to_string(serviceId);
  std::vector<ActiveServicePtr> matches;
  if (result->value()) {
    for (const auto& service : *result->value()) {
      if (service && service->id == sid) matches.push_back(service);
    }
  }
  // Exactly one match will do: with none, or with two entries of one id, there is no telling which
  // to open.
  if (matches.size() != 1 || !mounted()) {
    _say(tr("recurring_service_unavailable", {{"id", sid}}));
    co_return;
  }
  auto pushed = pages().open(context(), kServerSettingsPageRoute,
                             ServerSettingsPageArgs{.service = matches.front()});
  co_await pushed;
  // Asks for the account, not a.current(): another action started meanwhile must not keep this
  // page from showing what the settings page changed.
  if (!alive || !_consumerCurrent()) co_return;
  auto reloading = _reload(false);
  co_await reloading;
}

}  // namespace quelvo
