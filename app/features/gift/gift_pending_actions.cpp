/*
 * Holds the steps that an unpaid gift's row and page share: a delete in two calls, the arguments
 * for paying again, and the widgets for the row's buttons and the settings banner. A page awaits
 * confirmGiftDelete first and calls deleteUnpaidGift only on true, because the second call asks
 * nothing and sends the request at once. Paying again needs no request here: resumeGiftPayment
 * only builds the purchase page's arguments, and the caller opens that page. Nothing is kept
 * between calls, so the caller owns the busy flag and passes it in.
 */
#include "features/gift/gift_pending_actions.h"

#include "features/gift/gift_api.h"
#include "features/gift/gift_ask.h"
#include "features/gift/gift_error_text.h"
#include "features/gift/gift_ui.h"
#include "localization/translations.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/buttons/pressable.h"
#include "widgets/dialog.h"
#include "widgets/icon_mark.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// Folds the dialog's three outcomes into two: a dismissal arrives as an empty optional and becomes
// false, just like the keep button. The task is taken by value, so this coroutine's frame owns it
// for as long as it waits.
Task<bool> giftDeleteAnswer(Task<std::optional<bool>> shown) {
  const std::optional<bool> answer = co_await std::move(shown);
  co_return answer.value_or(false);
}

// Draws one half of the pair: filled for paying, outlined for deleting. An empty onPressed
// disables the button just as busy does, so a caller may leave out one action and keep the other.
Widget giftRowButton(Key key, std::string label, std::function<void()> onPressed, bool filled,
                     bool busy) {
  const bool enabled = onPressed && !busy;
  // Only the filled face fades when disabled. The outlined one keeps its look and merely stops
  // reacting.
  const Color fill = filled
                         ? (enabled ? gift_palette::accent : gift_palette::accent.withOpacity(0.45))
                         : Colors::transparent;
  auto face = Container(
      {.height = 36.0,
       .padding = EdgeInsets::symmetric(10, 0),
       .decoration =
           BoxDecoration{.color = fill,
                         .border = filled ? BorderSide{} : BorderSide{1, gift_palette::outline},
                         .radius = BorderRadius::circular(10)},
       .alignment = Alignment::center(),
       .child = Text(label, {.style = {.size = 13.0,
                                       .weight = FontWeight::semiBold,
                                       .color = filled ? Colors::white : gift_palette::muted},
                             .maxLines = 1,
                             .overflow = TextOverflow::ellipsis})});
  // A disabled button gets an empty handler and also loses focusability, so that remote or
  // keyboard focus does not stop on it.
  auto action = enabled ? onPressed : std::function<void()>();
  return Pressable({.key = key,
                    .onPressed = action,
                    .focusRadius = 10,
                    .label = label,
                    .focusable = enabled,
                    .child = std::move(face)});
}

}  // namespace

// The gift and the place are taken by value because the coroutine reads them across a wait, during
// which the caller may replace its own gift. The event goes out before the request and so counts
// attempts, failed ones included.
Task<std::optional<std::string>> deleteUnpaidGift(Gift gift, std::string place) {
  AppActionEvents::send("gift_delete_submitted", {{"gift_id", gift.id}, {"place", place}});
  const auto answer = co_await GiftApi::cancel(gift.id);
  // Success is judged by the absence of a message, so the error text is built only for an answer
  // that carries one.
  if (!answer.message()) co_return std::nullopt;
  co_return giftErrorTextOf(answer);
}

// The catalogue and all store offers stay empty here. With these arguments the purchase page's
// _native() is false even though the route is store, since it also requires one-time offers.
GiftPurchaseArgs resumeGiftPayment(const Gift& gift, const std::string& place) {
  AppActionEvents::send("gift_resume_payment_clicked", {{"gift_id", gift.id}, {"place", place}});
  return {.source = "resume",
          .checkout = {.route = CheckoutRoute::store, .reason = CheckoutReason::store},
          .resumeGift = gift};
}

Task<bool> confirmGiftDelete(BuildContext& context) {
  return giftDeleteAnswer(giftAsk(context, {.name = "gift-delete-dialog",
                                            .title = "gift_delete_title",
                                            .body = "gift_delete_body",
                                            .keepKey = "gift-delete-keep",
                                            .keep = "cancel",
                                            .confirmKey = "gift-delete-confirm",
                                            .confirm = "gift_delete_confirm",
                                            .confirmColor = gift_palette::error}));
}

// The gift id goes into each key, for instance "gift-pay-42" and "gift-delete-42", so that the
// rows of one list do not share keys. Both buttons are Expanded and split the width evenly.
Widget GiftPendingRowActions(GiftPendingRowActionsOptions o) {
  const std::string id = std::to_string(o.giftId);
  return Row(
      {Expanded(giftRowButton(Key("gift-pay-" + id), tr("gift_pay_button"), o.onPay, true, o.busy)),
       Expanded(giftRowButton(Key("gift-delete-" + id), tr("gift_delete_button"), o.onDelete, false,
                              o.busy))},
      {.key = Key("gift-pending-actions-" + id), .spacing = 8});
}

Widget GiftAccountEntry(std::function<void()> onTap) {
  const std::string title = tr("gift_combined_banner_title");
  auto badge = IconMark(36.0,
                        BoxDecoration{.gradient = Gradient::linear(
                                          Alignment::centerLeft(), Alignment::centerRight(),
                                          {{0, gift_palette::accent}, {1, gift_palette::violet}}),
                                      .circle = true},
                        Icon(app_icons::gift, {.size = 20, .color = Colors::white}));
  auto texts = Column(
      {Text(title, {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
                    .maxLines = 1,
                    .overflow = TextOverflow::ellipsis}),
       Text(tr("gift_combined_banner_subtitle"),
            {.style = {.size = 13.0, .color = gift_palette::muted},
             .maxLines = 2,
             .overflow = TextOverflow::ellipsis})},
      {.crossAxisAlignment = CrossAxisAlignment::start,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 2});
  auto card = Container(
      {.padding = EdgeInsets::symmetric(14, 12),
       .decoration =
           BoxDecoration{.gradient = Gradient::linear(
                             Alignment::topLeft(), Alignment::bottomRight(),
                             {{0, gift_palette::accent, 0.22}, {1, gift_palette::violet, 0.18}}),
                         .border = {1, gift_palette::violet.withOpacity(0.40)},
                         .radius = BorderRadius::circular(16)},
       .child = Row({badge, Expanded(texts),
                     Icon(Icons::chevronRight, {.size = 22, .color = gift_palette::muted})},
                    {.spacing = 12})});
  // The spoken label is the hub's title, not the banner's visible one. The focus radius of 16
  // matches the card's corners and the ring below; change the three together.
  auto tappable = Pressable({.key = Key(kGiftAccountEntryKey),
                             .onPressed = onTap,
                             .focusRadius = 16,
                             .label = tr("gift_hub_title"),
                             .child = std::move(card)});
  return Padding(
      EdgeInsets::symmetric(16, 0),
      Center(Container({.maxWidth = 420.0, .child = MakeTvFocusRing(std::move(tappable), 16)})));
}

}  // namespace quelvo
