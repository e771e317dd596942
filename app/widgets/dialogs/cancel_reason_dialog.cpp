/*
 * Asks why the user is cancelling, takes an optional comment and, once a reason is picked, makes
 * an offer that might keep them. The picked reason drives the rest of the view: it marks its row,
 * brings up the offer and enables the confirming button. Every button that closes the dialog goes
 * through finish, which passes one answer to onDone: the choice, the choice with a wish added, or
 * nothing for keeping the subscription. The show function connects onDone to the navigator.
 */
#include "widgets/dialogs/cancel_reason_dialog.h"

#include <utility>

#include "localization/translations.h"
#include "models/lenient_text.h"
#include "widgets/animation.h"
#include "widgets/buttons/pressable.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/dialogs/pop_with_choice.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

// Shared by the ring and its dot, so both change in step.
constexpr Duration kCancelReasonMarkTime{150};

// The dot is always present and grows from 0 to 10 inside the ring of 20, which gives the
// animation something to start from.
Widget cancelReasonMark(bool chosen) {
  namespace c = checkout_colors;
  return AnimatedContainer(
      {.duration = kCancelReasonMarkTime,
       .width = 20.0,
       .height = 20.0,
       .decoration = BoxDecoration{.border = {.width = 2, .color = chosen ? c::accent : c::muted},
                                   .circle = true},
       .alignment = Alignment::center(),
       .child =
           AnimatedContainer({.duration = kCancelReasonMarkTime,
                              .width = chosen ? 10.0 : 0.0,
                              .height = chosen ? 10.0 : 0.0,
                              .decoration = BoxDecoration{.color = c::accent, .circle = true}})});
}

Widget cancelReasonRow(const std::string& value, bool chosen, std::function<void()> onTap) {
  namespace c = checkout_colors;
  // The value is part of both the translation key and the widget key: "not_working" reads
  // "recurring_cancel_reason_not_working" and is found as "cancel-reason-not_working". A new
  // reason therefore needs its own translation.
  const std::string label = tr("recurring_cancel_reason_" + value);
  Widget row = Container(
      {.padding = EdgeInsets::symmetric(14, 12),
       .decoration = BoxDecoration{.color = chosen ? c::tileSelected : c::tile,
                                   .border = {.width = 1, .color = chosen ? c::accent : c::border},
                                   .radius = BorderRadius::circular(12)},
       .child = Row({cancelReasonMark(chosen), SizedBox(12, 0),
                     Expanded(Text(label, {.style = {.size = 14.5,
                                                     .weight = chosen ? FontWeight::semiBold
                                                                      : FontWeight::regular,
                                                     .color = Colors::white}}))},
                    {.crossAxisAlignment = CrossAxisAlignment::center})});
  // Assistive technology should meet one radio button per row, so the Pressable inside is excluded
  // from semantics and the outer node carries the press action itself.
  return Semantics({.role = SemanticsRole::radioButton,
                    .label = label,
                    .checked = chosen,
                    .onPress = onTap,
                    .child = ExcludeSemantics(Pressable({.key = Key("cancel-reason-" + value),
                                                         .onPressed = onTap,
                                                         .focusRadius = 12,
                                                         .label = label,
                                                         .child = row}))});
}

class CancelReasonDialogState : public State<CancelReasonDialog> {
 public:
  Widget build(BuildContext&) override {
    namespace c = checkout_colors;
    const CancelReasonDialogOptions& o = widget().o;
    Widgets rows{
        Text(o.title,
             {.style = {.size = 20, .weight = FontWeight::semiBold, .color = Colors::white},
              .align = TextAlign::center}),
        Text(o.body,
             {.style = {.size = 14, .color = c::muted, .height = 1.4}, .align = TextAlign::center}),
        Text(tr("recurring_cancel_reason_title"),
             {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white}})};
    Widgets reasons;
    for (const char* value : kCancelReasons) {
      // Copied into a string so that each row's callback keeps its own value after the loop has
      // moved on.
      const std::string v = value;
      reasons.push_back(
          cancelReasonRow(v, reason_ == v, [this, v] { setState([&] { reason_ = v; }); }));
    }
    rows.push_back(Semantics(
        {.role = SemanticsRole::group,
         .label = tr("recurring_cancel_reason_title"),
         .child = Column(std::move(reasons), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 8})}));
    rows.push_back(TextField({.key = Key("cancel-reason-comment"),
                              .controller = &comment_,
                              .hint = tr("recurring_cancel_reason_comment_hint"),
                              .keyboard = KeyboardKind::multiline,
                              .action = TextInputAction::newline,
                              .formatters = {utf8LengthLimit()},
                              .minLines = 3,
                              .maxLines = 5}));
    // Comes last in the scrolling part, so picking a reason doesn't shift the rows above it.
    if (reason_) rows.push_back(retentionOffer(*reason_));
    Widget scroll = ScrollView(
        {.dismissKeyboardOnDrag = true,
         .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 12}),
         .shrinkWrap = true});
    // Only the content scrolls; the confirm and keep buttons sit below it and stay in reach on a
    // low window.
    Widget card =
        CheckoutCard({Flexible(std::move(scroll)), SizedBox(0, 16), confirmButton(), keepButton()},
                     {.key = Key("cancel-reason-dialog"),
                      .maxWidth = kCancelReasonDialogMaxWidth,
                      .padding = EdgeInsets::all(22),
                      .radius = BorderRadius::circular(20)});
    // The margin stays outside the card: a tap there reaches the barrier.
    return Center(Padding(EdgeInsets::all(20), DialogTapCatcher(std::move(card))));
  }

 private:
  // Once only: a second tap while the dialog closes would pop the page under it.
  void finish(std::optional<CancelReasonChoice> choice) {
    if (finished_) return;
    finished_ = true;
    if (widget().o.onDone) widget().o.onDone(std::move(choice));
  }
  // Reads the comment at the moment of the press, so later typing is included. The empty reason is
  // a mere fallback, as the callers here appear or become active only after a reason is picked.
  CancelReasonChoice chosen() const {
    return {.reason = reason_.value_or(""), .comment = trimText(comment_.text())};
  }

  Widget retentionOffer(const std::string& reason) {
    namespace c = checkout_colors;
    // The connection check is offered only for "not_working" and only when the caller asks for it.
    // With offerCheck set, that reason shows "cancel_offer_not_working_no_failures" and two
    // buttons; otherwise the text is "cancel_offer_" plus the reason, with the help button alone.
    const bool check = widget().o.offerCheck && reason == "not_working";
    Widgets parts{
        Text(tr(check ? "cancel_offer_not_working_no_failures" : "cancel_offer_" + reason),
             {.style = {.size = 14, .color = Colors::white, .height = 1.4}})};
    // Each answer is the choice so far with one wish added.
    auto answer = [this](const char* key, const std::string& label, bool filled,
                         bool CancelReasonChoice::*wish) {
      return CheckoutSheetButton(
          key, label, filled,
          [this, wish] {
            auto ch = chosen();
            ch.*wish = true;
            finish(ch);
          },
          44);
    };
    if (check) {
      parts.push_back(answer("cancel-retention-check", tr("cancel_offer_check_connection"), true,
                             &CancelReasonChoice::wantsCheck));
    }
    parts.push_back(answer("cancel-retention-help", tr("cancel_offer_help"), false,
                           &CancelReasonChoice::wantsHelp));
    return CheckoutCard(std::move(parts), {.key = Key("cancel-retention-offer"),
                                           .padding = EdgeInsets::all(14),
                                           .radius = BorderRadius::circular(14),
                                           .spacing = 10,
                                           .fill = c::tileSelected});
  }

  Widget confirmButton() {
    const CancelReasonDialogOptions& o = widget().o;
    std::function<void()> press;
    // Until a reason is picked the callback stays empty, so cancelling can't be confirmed without
    // one.
    if (reason_) press = [this] { finish(chosen()); };
    return DialogDangerButton({.key = Key(o.confirmKey),
                               .text = o.confirmLabel,
                               .onPressed = std::move(press),
                               .label = o.confirmLabel});
  }

  Widget keepButton() {
    const std::string keep = widget().o.keepLabel;
    return TextButton({.key = Key("cancel-reason-keep"),
                       .label = keep,
                       .onPressed = [this] { finish(std::nullopt); },
                       .tooltip = keep,
                       .foreground = checkout_colors::muted});
  }

  // Empty until the first pick; after that a tap can change the reason but not clear it.
  std::optional<std::string> reason_;
  bool finished_ = false;
  TextEditingController comment_;  // goes with the dialog
};

}  // namespace

// Defined here because the state class is local to this file and the header can't create it.
std::unique_ptr<StateBase> CancelReasonDialog::createState() const {
  return std::make_unique<CancelReasonDialogState>();
}

Widget MakeCancelReasonDialog(CancelReasonDialogOptions options) {
  return std::make_shared<CancelReasonDialog>(std::move(options));
}

Task<std::optional<CancelReasonChoice>> showCancelReasonDialog(
    BuildContext& context, std::string body, std::string confirmKey, std::string confirmLabel,
    std::string keepLabel, bool offerCheck, std::string title) {
  DialogOptions options;
  options.name = "cancel-reason-dialog";
  options.barrierLabel = tr("close");
  // The builder holds copies of the texts, since it may run after this function's parameters have
  // gone.
  options.builder = [=](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    return MakeCancelReasonDialog({.title = title,
                                   .body = body,
                                   .confirmLabel = confirmLabel,
                                   .keepLabel = keepLabel,
                                   .confirmKey = confirmKey,
                                   .offerCheck = offerCheck,
                                   .onDone = popWithChoice<CancelReasonChoice>(nav)});
  };
  return showDialog<CancelReasonChoice>(context, std::move(options));
}

// Cuts text that is too long at the limit of truncateUtf8. Suppose that limit allows 100 ASCII
// letters: typing one more into a full field is refused, while pasting 50 into a field of 90 keeps
// the first 100 of the result.
TextInputFormatter utf8LengthLimit() {
  return {.format =
              [](const TextEditingValue& before, const TextEditingValue& after) {
                // Text still being composed by an input method passes whole, because cutting it
                // would disturb the composition. The limit applies again with the first edit
                // outside it.
                if (after.composingNow()) return after;
                std::string cut = truncateUtf8(after.text);
                if (cut == after.text) return after;
                // The old text was already at least as long as the cut one, so the edit is refused
                // outright. Returning before also keeps the caret where it was instead of sending
                // it to the end.
                if (utf16CodeUnits(before.text) >= utf16CodeUnits(cut)) return before;
                // Taken before cut is moved from in the next statement. The caret goes to the end
                // of the shortened text, since the selection in after may point past it.
                const size_t end = cut.size();
                return TextEditingValue{.text = std::move(cut), .selection = {end, end}};
              },
          .seesComposing = true};
}

}  // namespace quelvo
