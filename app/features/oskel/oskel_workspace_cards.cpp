// The conversation's bubbles and the cards of the actions proposed in them: what an action would
// do, its review lines, a pay button for a payment link and the buttons or status line of its
// state, all read from the controller's view of the action.
#include "features/oskel/oskel_colors.h"
#include "features/oskel/oskel_review_details.h"
#include "features/oskel/oskel_workspace.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/checkout/checkout_window.h"
#include "services/invite_after_payment.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Builds each message as a bubble with its action cards stacked under it and handles the taps on a
// payment link. Control runs from _message to _card, which picks one of four endings for an
// action: uncertain, pending, failed on the device, or a plain status line. Card buttons hand the
// action to _action, while the pay button starts _pay. The _paying and _checkingConnection flags
// and the controller's busy flag decide which buttons get a handler, so a change to any of them
// needs a rebuild to show.
constexpr Logger kOskelCardsLog("OSKEL");
constexpr Color kOskelCardFill = Color::rgb(0x19223A);
constexpr Color kOskelCardLine = Color::argb(0x29FFFFFF);
constexpr Color kOskelCardUserBubble = Color::rgb(0x4B3BCF);
constexpr Color kOskelCardReplyBubble = Color::rgb(0x1D2640);

// These are the same three kinds that _action sends to the device run. Keep the two lists in step:
// a local kind left out here would fail with a status line but no retry button.
bool oskelCardRunsLocally(const std::string& kind) {
  return kind == "app_vpn_connect" || kind == "app_vpn_disconnect" || kind == "app_set_protocol";
}

// Returns a translation key, not text; _card passes it through tr. The confirmation test comes
// first, so a connect that requires confirmation reads "oskel_confirm" rather than
// "oskel_connect".
std::string oskelCardPrimaryLabel(const OskelAction& action) {
  if (action.requiresConfirmation) return "oskel_confirm";
  if (action.kind == "app_vpn_connect") return "oskel_connect";
  if (action.kind == "app_vpn_disconnect") return "oskel_disconnect";
  if (action.kind == "app_set_protocol") return "oskel_set_protocol";
  return "oskel_open";
}

Widget oskelCardText(const std::string& text, double size, Color color, bool bold = false,
                     Key key = {}) {
  return Text(text, {.key = std::move(key),
                     .style = {.size = size,
                               .weight = bold ? std::optional(FontWeight::bold) : std::nullopt,
                               .color = color},
                     .selectable = true});
}

}  // namespace

std::string _OskelWorkspaceState::_statusText(const OskelAction& action) const {
  // _card asks for this text only once the action is no longer open to a tap, so a status still
  // reading "pending" is shown as expired.
  const std::string status = action.status == "pending" ? "expired" : action.status;
  // A finished switch may have brought a stopped VPN up: say so, not just "done".
  if (status == "completed")
    if (const auto protocol = oskelCardProtocolName(action))
      return tr("oskel_set_protocol_done", {{"protocol", *protocol}});
  std::string text = tr("oskel_status_" + status);
  // Only a failed action looks into its result. The message is added when error_code is exactly
  // "assistant_action_rejected" and both fields are strings, since get<std::string> throws on
  // another type. With the message "Limit reached" the line becomes the failed text followed by ":
  // Limit reached"; a blank message adds nothing.
  if (status != "failed" || !action.result.is_object()) return text;
  const auto code = action.result.find("error_code");
  const auto message = action.result.find("message");
  if (code == action.result.end() || !code->is_string() ||
      code->get<std::string>() != "assistant_action_rejected" || message == action.result.end() ||
      !message->is_string())
    return text;
  const std::string trimmed = trimText(message->get<std::string>());
  if (!trimmed.empty()) text += ": " + trimmed;
  return text;
}

// The same action keeps its number across rebuilds: ids "a", "b", "a" give 1, 2, 1. That keeps the
// identity of its uncertain notice stable.
int64_t _OskelWorkspaceState::_noticeNumber(const std::string& actionId) {
  const auto it = _noticeIds.find(actionId);
  if (it != _noticeIds.end()) return it->second;
  return _noticeIds[actionId] = ++_noticeCounter;
}

Widget _OskelWorkspaceState::_message(const OskelMessage& m, OskelController& c) {
  const bool mine = m.role == "user";
  const Alignment side = mine ? Alignment::centerRight() : Alignment::centerLeft();
  Widgets parts;
  parts.push_back(Align(
      {.alignment = side,
       .child = ConstrainedBox(
           {.maxWidth = 300,
            .child = Container({.key = Key("oskel-message-" + m.id),
                                .padding = EdgeInsets::symmetric(12, 8),
                                .decoration = BoxDecoration{.color = mine ? kOskelCardUserBubble
                                                                          : kOskelCardReplyBubble,
                                                            .radius = BorderRadius::circular(14)},
                                .child = oskelCardText(m.text, 14, kOskelText)})})}));
  // Cards follow their bubble on the same side and may be slightly wider, 320 against 300.
  for (const OskelAction& a : m.actions)
    parts.push_back(Align(
        {.alignment = side, .child = ConstrainedBox({.maxWidth = 320, .child = _card(a, c)})}));
  return Padding(EdgeInsets::symmetric(0, 4),
                 Column(std::move(parts), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 6}));
}

Widget _OskelWorkspaceState::_card(const OskelAction& original, OskelController& c) {
  // The controller's view replaces the action as it stood in the message, so everything below,
  // including the copies captured by the buttons, works on the current state.
  const OskelAction action = c.actionView(original);
  const auto stored = c.actionResults.find(action.id);
  // A result held by the controller wins over the one carried in the action. The reference points
  // either into actionResults or into the local action, so it must not outlive this call.
  const nlohmann::json& result = stored != c.actionResults.end() ? stored->second : action.result;
  const bool busy = c.busy;
  Widgets rows;
  rows.push_back(oskelCardText(oskelCardTitle(action), 15, kOskelText, true,
                               Key("oskel-card-title-" + action.id)));
  const std::string description = oskelCardDescription(action);
  if (!trimText(description).empty()) rows.push_back(oskelCardText(description, 13, kOskelSoft));
  rows.push_back(OskelReviewDetails({.parameters = action.parameters, .kind = action.kind}));

  if (result.is_object())
    if (const auto it = result.find("payment_url"); it != result.end())
      if (const auto link = oskelPaymentUri(*it)) {
        std::function<void()> pay;
        // While a payment window is open the handler stays empty on every card, because _paying
        // belongs to the workspace and not to one action. The link is copied into the lambda,
        // which outlives this build.
        if (!_paying) pay = [this, target = *link] { spawn(_pay(target), "oskel pay"); };
        rows.push_back(Align({.alignment = Alignment::centerLeft(),
                              .child = TextButton({.key = Key("oskel-pay-" + action.id),
                                                   .label = oskelPayLabel(action),
                                                   .onPressed = std::move(pay),
                                                   .foreground = Color::rgb(0x8FB4FF)})}));
      }

  // Uncertain is tested before pending, so an action whose outcome is unknown offers no button
  // that would run it a second time. Without a stored revision the notice gets nullopt, and its
  // stillCurrent then answers false.
  if (c.uncertainActionIds.contains(action.id)) {
    const auto revision = c.uncertainRevisions.find(action.id);
    rows.push_back(_inlineNotice(
        c, "oskel_action_uncertain",
        oskelCardText(tr("oskel_check_status"), 13, signal_colors::caution, false,
                      Key("oskel-uncertain-" + action.id)),
        revision != c.uncertainRevisions.end() ? std::optional(revision->second) : std::nullopt,
        std::to_string(_noticeNumber(action.id))));
  } else if (action.isPending()) {
    Widgets buttons;
    std::function<void()> primary;
    if (!busy) primary = [this, action] { _action(action); };
    buttons.push_back(FilledButton({.key = Key("oskel-action-" + action.id),
                                    .label = tr(oskelCardPrimaryLabel(action)),
                                    .onPressed = std::move(primary)}));
    if (action.requiresConfirmation) {
      std::function<void()> cancel;
      // Cancelling goes to the controller's act with true as second argument. The lambda captures
      // only the action, so it does not depend on this state object.
      if (!busy)
        cancel = [action] { spawn(oskelController().act(action, true), "oskel cancel action"); };
      buttons.push_back(TextButton({.key = Key("oskel-cancel-" + action.id),
                                    .label = tr("oskel_cancel"),
                                    .onPressed = std::move(cancel),
                                    .foreground = kOskelText}));
    }
    rows.push_back(Wrap(std::move(buttons), {.spacing = 8, .runSpacing = 6}));
  } else if (action.status == "failed" && oskelCardRunsLocally(action.kind)) {
    // A failed device action can be run again through the same _action path as the first try.
    // Other failed kinds fall to the last branch and show only their status.
    rows.push_back(oskelCardText(_statusText(action), 13, signal_colors::caution, false,
                                 Key("oskel-status-" + action.id)));
    Widgets buttons;
    std::function<void()> retry;
    if (!busy) retry = [this, action] { _action(action); };
    buttons.push_back(FilledButton(
        {.key = Key("oskel-retry-" + action.id), .label = tr("retry"), .onPressed = retry}));
    // Connection help is offered for a failed connect or protocol switch, not for a disconnect.
    if (action.kind != "app_vpn_disconnect") {
      std::function<void()> help;
      if (!busy && !_checkingConnection)
        help = [this] { spawn(_helpWithConnection(), "oskel card help"); };
      buttons.push_back(TextButton({.key = Key("oskel-autofix-" + action.id),
                                    .label = tr("oskel_prompt_help"),
                                    .onPressed = std::move(help),
                                    .foreground = kOskelText}));
    }
    rows.push_back(Wrap(std::move(buttons), {.spacing = 8, .runSpacing = 6}));
  } else {
    rows.push_back(oskelCardText(_statusText(action), 13, kOskelSoft, false,
                                 Key("oskel-status-" + action.id)));
  }
  return Container(
      {.key = Key("oskel-card-" + action.id),
       .padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = kOskelCardFill,
                                   .border = {.width = 1, .color = kOskelCardLine},
                                   .radius = BorderRadius::circular(12)},
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::start,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 6})});
}

// Opens the payment window and acts on its outcome. The generation and the alive guard are taken
// before the first wait, because the conversation can change or the workspace can go away while
// the window is open; both are tested again after each wait that is followed by work on them.
Task<void> _OskelWorkspaceState::_pay(std::string link) {
  // A button built before the last rebuild can still hold a handler, so the flag is tested here as
  // well as in _card.
  if (_paying) co_return;
  OskelController& c = oskelController();
  const int64_t generation = c._generation;
  const Alive alive = this->alive();
  setState([&] { _paying = true; });
  CheckoutOutcome outcome = CheckoutOutcome::failed;
  try {
    auto opening = CheckoutWindow::openPayment(std::move(link), "oskel",
                                               {.title = tr("checkout_window_title")});
    outcome = co_await opening;
  } catch (const std::exception& e) {
    kOskelCardsLog.debug("payment window failed: {}", e.what());
    // An exception ends as a plain failure, so the code below still runs and releases _paying.
    outcome = CheckoutOutcome::failed;
  }
  if (!alive) co_return;
  // The flag is cleared before the generation test; the other way round, a conversation changed
  // during payment would leave every pay button without a handler.
  setState([&] { _paying = false; });
  if (c._generation != generation) co_return;
  if (outcome == CheckoutOutcome::cancel) {
    c.showError("checkout_cancelled");
    co_return;
  }
  if (outcome == CheckoutOutcome::failed) {
    c.showError("unexpected_error");
    co_return;
  }
  auto refreshing = ActiveServicesCacheService::requestRefresh();
  co_await refreshing;
  // The services are refreshed for every outcome other than cancel and failed, but only a success
  // goes on to close pages and invite.
  if (outcome != CheckoutOutcome::success || !alive || c._generation != generation) co_return;
  _revealNavigation();
  NavigatorState* navigator = navigatorOfKey(oskelNavigatorKey());
  if (navigator) navigator->popUntilFirst();
  auto inviting = InviteAfterPayment::instance().afterPayment(InviteTrigger::gateway, navigator);
  co_await inviting;
}

}  // namespace quelvo
