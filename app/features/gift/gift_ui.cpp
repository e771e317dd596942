/*
 * Builds the shared pieces of the gift screens as functions that turn options into a widget tree
 * and keep no state between calls. Callers hold the state and rebuild with new options, so a busy
 * flag or a checkbox value changes on screen only through such a rebuild. Text fields take two
 * steps: apply fills in the options, then wrap puts the finished field under the gift theme.
 * Dialogs get a theme of their own, with a different accent and surface from the fields.
 */
#include "features/gift/gift_ui.h"

#include <fmt/format.h>

#include <cmath>

#include "localization/translations.h"
#include "utils/catalog_price.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/inherited.h"
#include "widgets/light_on_dark_theme.h"
#include "widgets/navigator.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/semantics.h"
#include "widgets/texts/error_notice_text.h"

namespace quelvo {
namespace {

// Theme for dialog bodies only. The dialog accent is a pale colour, so whatever is drawn on top of
// it takes the dark surface colour.
ThemeData giftUiDarkTheme() {
  return lightOnDarkTheme({.primary = gift_palette::dialogAccent,
                           .surface = gift_palette::surface,
                           .muted = gift_palette::dialogText,
                           .outline = gift_palette::outline,
                           .onPrimary = gift_palette::surface,
                           .error = gift_palette::error});
}

}  // namespace

// Without a title the child goes into the card as it is; with one, it becomes the last entry of a
// stretched column, 12 below the heading.
Widget GiftSection(GiftSectionOptions o) {
  Widget body = o.child;
  if (o.title) {
    body = Column(
        {Text(*o.title,
              {.style = {.size = 16.0, .weight = FontWeight::bold, .color = Colors::white}}),
         SizedBox(0, 12), std::move(body)},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
  }
  return Container({.key = o.key,
                    .padding = o.padding,
                    .decoration = BoxDecoration{.color = gift_palette::surface,
                                                .border = {1, gift_palette::outline},
                                                .radius = BorderRadius::circular(20)},
                    .child = std::move(body)});
}

// One colour drives the whole box: full strength for icon and text, 10% for the fill and 35% for
// the border. The error flag changes only which text widget is used, not the colour, so an error
// note needs its colour passed as well.
Widget GiftNote(GiftNoteOptions o) {
  const TextOptions look{.style = {.size = 13.0, .color = o.color, .height = 1.35}};
  Widget text =
      o.error ? ErrorNoticeText({.text = o.text, .textOptions = look}) : Text(o.text, look);
  return Container(
      {.key = o.key,
       .padding = EdgeInsets::symmetric(14, 12),
       .decoration = BoxDecoration{.color = o.color.withOpacity(0.10),
                                   .border = {1, o.color.withOpacity(0.35)},
                                   .radius = BorderRadius::circular(14)},
       .child = Row({Icon(o.icon, {.size = 18, .color = o.color}), Expanded(std::move(text))},
                    {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10})});
}

// The button is enabled only with a callback and while not busy. Busy swaps icon and label for a
// spinner, but the fixed height of 54 keeps the layout from jumping, and the label still goes to
// Pressable as its name.
Widget GiftPrimaryButton(GiftPrimaryButtonOptions o) {
  const bool enabled = o.onPressed && !o.busy;
  Widget inside;
  if (o.busy) {
    inside = Spinner({.color = Colors::white, .thickness = 2.4, .size = 22});
  } else {
    Widgets row;
    if (o.icon) row.push_back(Icon(*o.icon, {.size = 20, .color = Colors::white}));
    // Flexible lets a long label shrink to an ellipsis instead of pushing the row wider than the
    // button.
    row.push_back(Flexible(Text(
        o.label, {.style = {.size = 16.0, .weight = FontWeight::semiBold, .color = Colors::white},
                  .maxLines = 1,
                  .overflow = TextOverflow::ellipsis})));
    inside = Row(std::move(row), {.mainAxisAlignment = MainAxisAlignment::center,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 8});
  }
  auto face = Container(
      {.height = 54.0,
       .padding = EdgeInsets::symmetric(16, 0),
       .decoration = BoxDecoration{.color = enabled ? gift_palette::accent
                                                    : gift_palette::accent.withOpacity(0.45),
                                   .radius = BorderRadius::circular(16)},
       .alignment = Alignment::center(),
       .child = std::move(inside)});
  // While busy the caller's callback is withheld, so a second press cannot start the same work
  // again.
  auto action = enabled ? o.onPressed : std::function<void()>();
  return Pressable({.key = o.key,
                    .onPressed = action,
                    .focusRadius = 16,
                    .label = o.label,
                    .focusable = enabled,
                    .child = std::move(face)});
}

// An empty callback is passed on unchanged and dims the label to 45%. There is no busy state here;
// a caller that needs one has to drop the callback itself.
Widget GiftGhostButton(GiftGhostButtonOptions o) {
  auto face = Container(
      {.height = 48.0,
       .alignment = Alignment::center(),
       .child =
           Text(o.label, {.style = {.size = 15.0,
                                    .weight = FontWeight::semiBold,
                                    .color = o.onPressed ? o.color : o.color.withOpacity(0.45)},
                          .maxLines = 1,
                          .overflow = TextOverflow::ellipsis})});
  return Pressable({.key = o.key,
                    .onPressed = o.onPressed,
                    .focusRadius = 12,
                    .label = o.label,
                    .child = std::move(face)});
}

// Both ways of ticking end in onChanged with the wanted new value. The checked flag is captured as
// it was at build time, so the caller must store the new value and rebuild, or the next row tap
// reports the same value again.
Widget GiftCopyToMeTile(bool checked, std::function<void(bool)> onChanged, Key key) {
  const std::string label = tr("gift_delivery_copy_me");
  // The checkbox carries the row's name; a tap anywhere on the row flips it.
  GestureOptions g;
  g.key = key;
  g.onTap = [onChanged, checked] {
    if (onChanged) onChanged(!checked);
  };
  // The box key is derived from the row key, for example "gift-copy-to-me-box". The visible text
  // is excluded from semantics because the checkbox already carries the same label, which would
  // otherwise be announced twice.
  g.child = Padding(EdgeInsets::symmetric(0, 6),
                    Row({Checkbox({.key = Key(key.value() + "-box"),
                                   .value = checked,
                                   .onChanged =
                                       [onChanged](bool v) {
                                         if (onChanged) onChanged(v);
                                       },
                                   .activeColor = gift_palette::accent,
                                   .label = label}),
                         Expanded(ExcludeSemantics(
                             Text(label, {.style = {.size = 14.0, .color = Colors::white}})))},
                        {.spacing = 10}));
  return GestureDetector(std::move(g));
}

// Label and hint overwrite whatever the options held, while the counter is touched only when this
// look has one. All other options pass through as given.
TextFieldOptions GiftInputDecoration::apply(TextFieldOptions options) const {
  options.label = label;
  options.hint = hint;
  if (counter) {
    if (counter->empty()) {
      options.counter = TextFieldCounter::none();
    } else {
      // Copied into the builder, which may run after this decoration is gone. It ignores both
      // numbers it is handed, so the text stays fixed while the user types.
      const std::string text = *counter;
      options.counter = TextFieldCounter::custom([text](size_t, size_t) {
        return Text(text, {.style = {.size = 12.0, .color = gift_palette::muted}});
      });
    }
  }
  // A caller's own text colour wins; white is only the default.
  if (!options.style.color) options.style.color = Colors::white;
  return options;
}

// The theme covers just this field, so widgets around it keep the colours they had.
Widget GiftInputDecoration::wrap(Widget field) const {
  return Provide(lightOnDarkTheme({.primary = gift_palette::accent,
                                   .surface = gift_palette::input,
                                   .muted = gift_palette::muted,
                                   .outline = gift_palette::outline,
                                   .error = gift_palette::error}),
                 std::move(field));
}

GiftInputDecoration giftInputDecoration(std::string label, GiftInputDecorationExtras extras) {
  return {.label = std::move(label), .hint = std::move(extras.hint), .counter = extras.counter};
}

Widget giftAppBar(BuildContext& context, std::string title, GiftAppBarExtras extras) {
  std::function<void()> back = extras.onBack;
  if (!back) {
    // The navigator is looked up while building and only for the default action. With no navigator
    // found, the button stays visible and pressing it does nothing.
    NavigatorState* nav = navigatorOf(context);
    back = [nav] {
      if (nav) nav->maybePop();
    };
  }
  // The back button is supplied here, so the bar's automatic leading widget is switched off.
  return QuelvoAppBar(
      {.title = Text(
           title, {.style = {.size = 18.0, .weight = FontWeight::semiBold, .color = Colors::white},
                   .maxLines = 1,
                   .overflow = TextOverflow::ellipsis}),
       .leading = PrimaryIconButton({.key = Key("gift-app-bar-back"),
                                     .icon = extras.icon,
                                     .onPressed = back,
                                     .tooltip = tr("back")}),
       .centerTitle = true,
       .automaticallyImplyLeading = false});
}

// Title, content and action row are each left out when missing, so the column has no empty slots
// and no stray gaps of 14.
Widget giftDialog(BuildContext&, GiftDialogOptions o) {
  Widgets column;
  if (!o.title.empty()) {
    column.push_back(
        Text(o.title,
             {.style = {.size = 19.0, .weight = FontWeight::semiBold, .color = Colors::white}}));
  }
  if (o.content) column.push_back(o.content);
  if (!o.actions.empty()) {
    column.push_back(
        Row(std::move(o.actions), {.mainAxisAlignment = MainAxisAlignment::end, .spacing = 8}));
  }
  Widget card = Container({.key = o.key,
                           .maxWidth = 420.0,
                           .padding = EdgeInsets::only(24, 22, 24, 14),
                           .margin = EdgeInsets::all(24),
                           .decoration = BoxDecoration{.color = gift_palette::surface,
                                                       .border = {1, gift_palette::outline},
                                                       .radius = BorderRadius::circular(24)},
                           .child = DialogCardColumn(std::move(column), 14)});
  // The theme sits outside the card so that the caller's content and actions inherit it too.
  return Provide(giftUiDarkTheme(), Center(DialogTapCatcher(std::move(card))));
}

Widget giftDialogButton(Key key, std::string label, std::function<void()> onPressed,
                        std::optional<Color> color) {
  const Color c = color.value_or(gift_palette::dialogAccent);
  return Pressable(
      {.key = key,
       .onPressed = onPressed,
       .focusRadius = 10,
       .label = label,
       .child = Padding(
           EdgeInsets::symmetric(12, 10),
           Text(label, {.style = {.size = 14.0, .weight = FontWeight::bold, .color = c}}))});
}

std::string giftMoney(const std::string& currency, double amount) {
  // The shortest text that reads back as the same number, so rounding happens once, to cents.
  return formatCatalogPrice(fmt::format("{}", amount)) + " " + currency;
}

// Returns a translation key, which the caller passes through tr(). Several statuses share a
// colour, such as amber for both pending_payment and refund_requested, so the label is what tells
// them apart. A spelling like "Paid" matches nothing and falls through to the unknown look.
GiftStatusLook giftStatusLook(const std::string& status) {
  if (status == "pending_payment") return {gift_palette::amber, "gift_status_pending"};
  if (status == "paid") return {gift_palette::green, "gift_status_paid"};
  if (status == "activated") return {gift_palette::violet, "gift_status_activated"};
  if (status == "expired") return {gift_palette::muted, "gift_status_expired"};
  if (status == "refund_requested") return {gift_palette::amber, "gift_status_refund_requested"};
  if (status == "refunded") return {gift_palette::muted, "gift_status_refunded"};
  if (status == "canceled") return {gift_palette::muted, "gift_status_canceled"};
  return {gift_palette::muted, "gift_status_unknown"};
}

}  // namespace quelvo
