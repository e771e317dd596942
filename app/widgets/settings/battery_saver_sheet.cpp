/*
 * Builds a modal sheet that explains the battery saver and carries a live switch row for a state
 * owned elsewhere. showBatterySaverSheet wraps the widget in a bottom sheet, the widget's build
 * passes the notifier to sheet(), and a ListenableBuilder there redraws the row on each change.
 * Taps travel back through a guarded callback, and the new state comes in through the notifier, so
 * the row does not flip by itself. The notifier is borrowed throughout, and a shared copy of its
 * last value stands in once it is gone.
 */
#include "widgets/settings/battery_saver_sheet.h"

#include <any>
#include <memory>
#include <optional>

#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/bottom_sheet.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/scroll.h"
#include "widgets/settings/settings_sheet_frame.h"

namespace quelvo {
namespace {

// The key is a translation key and not the text itself. Expanded gives the text the width left
// beside the badge, so a long translation wraps.
Widget infoRow(IconData icon, const char* key) {
  Widget badge = IconMark(32, {.color = kSettingsAccentColor.withAlpha(0.14), .circle = true},
                          Icon(icon, {.size = 17, .color = kSettingsAccentColor}));
  return Row({badge, SizedBox(12, 0),
              Expanded(Text(tr(key), {.style = {.size = 14.0, .color = Colors::white}}))});
}

// Marks the premium protocol's feature until the shared premium badge exists.
Widget kestrixPill() {
  return Container(
      {.key = Key("battery-saver-sheet-badge"),
       .padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = kSettingsAccentColor.withAlpha(0.18),
                                   .border = {1, kSettingsAccentColor.withAlpha(0.6)},
                                   .stadium = true},
       .child =
           Text(tr("kestrix_badge"),
                {.style = {.size = 11.0, .weight = FontWeight::bold, .color = kSettingsAccentColor},
                 .maxLines = 1})});
}

// The sheet's switch row for one state: a tap asks for the opposite of what it shows.
Widget switchRow(const BatterySaverState& state, const std::function<void(bool)>& onChanged) {
  // An unknown state is drawn as off, so a tap on it asks for on.
  const bool enabled = state.enabled.value_or(false);
  Widgets texts{
      Text(tr("battery_saver_title"),
           {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white}})};
  // While a change is being applied, its progress text takes the place of the state's message;
  // with neither, the row has no second line.
  const std::optional<std::string> note =
      state.applying ? std::optional<std::string>(tr("battery_saver_applying")) : state.message;
  if (note) {
    texts.push_back(Text(*note, {.key = Key("battery-saver-sheet-note"),
                                 .style = {.size = 12.0, .color = app_colors::muted}}));
  }
  std::function<void()> tap;
  // The handler stays empty during a change, so a second tap on the row can't ask for another one.
  // The value is taken from the state drawn: a row shown as on calls onChanged(false).
  if (!state.applying && onChanged) tap = [onChanged, enabled] { onChanged(!enabled); };
  // The whole row is a tap target besides the switch inside it; both get the same state and
  // callback and so must agree on what a tap asks for.
  return Pressable(
      {.key = Key("battery-saver-sheet-row"),
       .onPressed = std::move(tap),
       .focusRadius = 14,
       .child = Container(
           {.padding = EdgeInsets::symmetric(14, 12),
            .decoration = BoxDecoration{.color = kSettingsCardColor,
                                        .border = {1, kSettingsCardBorder},
                                        .radius = BorderRadius::circular(14)},
            .child =
                Row({Icon(app_icons::leaf, {.key = Key("battery-saver-sheet-leaf"),
                                            .size = 22,
                                            .color = enabled ? kSettingsGreen : app_colors::muted}),
                     SizedBox(12, 0),
                     Expanded(Column(texts, {.crossAxisAlignment = CrossAxisAlignment::start,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 2})),
                     SizedBox(8, 0),
                     BatterySaverSwitch(state, onChanged, Key("battery-saver-sheet-toggle"))})})});
}

Widget sheet(BuildContext& context, const ValueNotifier<BatterySaverState>& notifier,
             std::function<void(bool)> onChanged) {
  // The page owns both: once it is gone the row keeps its last state and calls nobody.
  const Borrowed<const ValueNotifier<BatterySaverState>> state(&notifier);
  // Held by shared pointer because the builder below writes it on one run and may need it on a
  // later one, after the notifier has gone. It starts with the current value, so there is a state
  // to draw from the outset.
  auto last = std::make_shared<BatterySaverState>(notifier.value());
  // Checks at the time of the tap and not of the build, since the page can go away between the
  // two. This wrapper is itself never empty, so the row stays pressable then and the tap has no
  // effect.
  std::function<void(bool)> guarded = [state, onChanged](bool value) {
    if (state.get() && onChanged) onChanged(value);
  };
  // Just this row listens to the notifier; the header and the explanations are built once per call
  // and don't depend on the state.
  Widget row = ListenableBuilder(notifier, [state, last, guarded](BuildContext&) {
    if (const auto* n = state.get()) *last = n->value();
    return switchRow(*last, guarded);
  });
  // The close handler keeps the context by address, so it may run only while the element this
  // sheet was built for exists.
  BuildContext* at = &context;
  Widget header = Row(
      {Icon(app_icons::leaf, {.size = 26, .color = kSettingsGreen}), SizedBox(10, 0),
       Flexible(Text(tr("battery_saver_title"),
                     {.style = {.size = 20.0, .weight = FontWeight::bold, .color = Colors::white},
                      .maxLines = 2})),
       SizedBox(10, 0), kestrixPill()});
  Widget content = Column(
      {header, SizedBox(0, 4), infoRow(app_icons::bedtime, "battery_saver_info_idle"),
       infoRow(app_icons::bolt, "battery_saver_info_wake"),
       infoRow(app_icons::speed, "battery_saver_info_tradeoff"),
       Text(tr("battery_saver_info_note"), {.key = Key("battery-saver-sheet-info-note"),
                                            .style = {.size = 12.0, .color = app_colors::muted}}),
       row,
       FilledButton({.key = Key("battery-saver-sheet-close"),
                     .label = tr("close"),
                     .onPressed = [at] { MyNavigator::pop(*at); },
                     .expand = true})},
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 14});
  // The bottom inset of the screen is added to the scroll padding, so the close button can be
  // scrolled clear of it: an inset of 34 gives 46 below the button.
  const double bottom = mediaOf(context).padding.bottom;
  // Flexible together with shrinkWrap lets the sheet be as low as its content and scroll once the
  // height limit is reached, while the handle stays in place above the scrolling part.
  return SettingsSheetFrame(
      context, Key("battery-saver-sheet"),
      Column(
          {SettingsSheetHandle(),
           Flexible(ScrollView({.key = Key("battery-saver-sheet-scroll"),
                                .padding = EdgeInsets::only(18, 6, 18, bottom + 12),
                                .child = content,
                                .shrinkWrap = true}))},
          {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min}));
}

class BatterySaverSheetWidget : public StatelessWidget {
 public:
  BatterySaverSheetWidget(const ValueNotifier<BatterySaverState>& s, std::function<void(bool)> f)
      : state(&s), onChanged(std::move(f)) {}
  // Gives null once the notifier is gone, so each use has to go through get() and test it.
  Borrowed<const ValueNotifier<BatterySaverState>> state;
  std::function<void(bool)> onChanged;
  Widget build(BuildContext& context) const override {
    const auto* s = state.get();
    // sheet() needs a live notifier to start from. A build that finds it gone gives an empty box,
    // whereas a sheet already built goes on showing its last state.
    if (!s) return SizedBox(0, 0);
    return sheet(context, *s, onChanged);
  }
  std::string typeName() const override { return "BatterySaverSheet"; }
};

}  // namespace

Widget BatterySaverSheet(const ValueNotifier<BatterySaverState>& state,
                         std::function<void(bool)> onChanged) {
  return make<BatterySaverSheetWidget>(state, std::move(onChanged));
}

Task<void> showBatterySaverSheet(BuildContext& context, std::function<void(bool)> onChanged,
                                 const ValueNotifier<BatterySaverState>& state) {
  // The widget is made once and captured, so the builder returns the same one on each call. The
  // built-in drag handle is off and the background transparent because the content brings its own
  // handle and frame.
  BottomSheetOptions options{
      .builder = [sheetWidget = BatterySaverSheet(state, std::move(onChanged))](
                     BuildContext&) { return sheetWidget; },
      .name = "battery-saver-sheet",
      .style = {.scrollControlled = true,
                .maxHeightFraction = kSettingsSheetMaxHeightShare,
                .showDragHandle = false,
                .background = Colors::transparent}};
  // Both reference parameters are used before the wait and not after it, so this coroutine doesn't
  // need them while the sheet is open. A value the sheet is closed with is dropped.
  Task<std::optional<std::any>> showing = showModalBottomSheet(context, std::move(options));
  co_await showing;
}

}  // namespace quelvo
