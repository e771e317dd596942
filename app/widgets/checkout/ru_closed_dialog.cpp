/*
 * Builds the dialog that offers alternatives to a closed location, and finds a view that is still
 * there to show it on. showRuClosedDialog wraps the widget in a dialog route, each button reports
 * through onDone, and the choice comes back as the awaited result. An alternative, going on anyway
 * and cancelling stay three distinct answers, because requestAskingRuClosed acts differently on
 * each. RuClosedView is taken before that flow's first wait and asked again after it, since the
 * view can go away meanwhile.
 */
#include "widgets/checkout/ru_closed_dialog.h"

#include <functional>
#include <utility>

#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/buttons/pressable.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/checkout/checkout_parts.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/dialogs/pop_with_choice.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/navigator.h"
#include "widgets/notice_impression.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kRuClosedDialogMaxWidth = 440;

// Builds one alternative as a flag, a name and a green line. Whether it can be chosen changes both
// the chevron and the outer wrapper; onChoose is dropped when it cannot.
Widget ruClosedRow(const RuClosedAlternative& alternative, bool selectable,
                   std::function<void()> onChoose) {
  namespace c = checkout_colors;
  // The label comes from the alternative itself, picked by the bare language code of the current
  // interface language, and serves as the visible text, the flag's name and the accessible label.
  const std::string label =
      alternative.label(LocaleTag::parse(Translations::language()).languageCode);
  Widgets parts;
  if (!alternative.flag.empty()) {
    parts.push_back(ServicePlaceFlag({.countryCode = alternative.flag, .name = label, .size = 28}));
    parts.push_back(SizedBox(12, 0));
  }
  parts.push_back(Expanded(Column(
      {Text(label, {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white},
                    .maxLines = 2}),
       Text(tr("location_ru_ok"), {.style = {.size = 12.5, .color = c::green}})},
      {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min})));
  if (selectable) parts.push_back(Icon(Icons::chevronRight, {.size = 20, .color = c::muted}));
  Widget row = Container({.padding = EdgeInsets::symmetric(12, 10),
                          .decoration = BoxDecoration{.color = c::tile,
                                                      .border = {.width = 1, .color = c::border},
                                                      .radius = BorderRadius::circular(12)},
                          .child = Row(parts, {.crossAxisAlignment = CrossAxisAlignment::center})});
  const Key key("ru-closed-alt-" + alternative.packageId);
  if (!selectable) {
    // The outer node carries the label, so the inner texts are excluded; otherwise the name would
    // be exposed twice to a screen reader.
    return Semantics({.key = key, .label = label, .child = ExcludeSemantics(row)});
  }
  return Pressable({.key = key,
                    .onPressed = std::move(onChoose),
                    .focusRadius = 12,
                    .label = label,
                    .child = row});
}

}  // namespace

Widget RuClosedDialog::build(BuildContext&) const {
  namespace c = checkout_colors;
  // Copied by value into each callback below, so a tap does not depend on this widget object still
  // existing.
  const auto done = o.onDone;
  const bool hasRows = !o.answer.alternatives.empty();
  Widgets rows{
      Text(tr("ru_closed_title"),
           {.style = {.size = 19, .weight = FontWeight::semiBold, .color = Colors::white}}),
      Text(tr(hasRows ? "ru_closed_text" : "ru_closed_text_none"),
           {.style = {.size = 14, .color = c::muted, .height = 1.4}})};
  if (hasRows) {
    Widgets alternatives;
    for (const auto& alternative : o.answer.alternatives) {
      // The alternative is captured by value as well, because the loop reference ends with this
      // build while the callback runs at a later tap.
      alternatives.push_back(
          ruClosedRow(alternative, o.alternativesSelectable, [done, alternative] {
            if (done) done(RuClosedChoice{.alternative = alternative, .acceptClosed = false});
          }));
    }
    rows.push_back(
        Semantics({.role = SemanticsRole::group,
                   .label = tr("ru_closed_title"),
                   .child = Column(alternatives, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 8})}));
  }
  // No alternative together with acceptClosed true makes requestAskingRuClosed send the request a
  // second time with request(true).
  auto anyway = [done] {
    if (done) done(RuClosedChoice{.alternative = std::nullopt, .acceptClosed = true});
  };
  const std::string anywayText = tr("ru_closed_anyway");
  // Beside alternatives, going on is an underlined muted text button; with none to offer it
  // becomes a full sheet button. Both keep the same key and the same callback.
  if (hasRows) {
    rows.push_back(TextButton({.key = Key("ru-closed-anyway"),
                               .label = anywayText,
                               .onPressed = anyway,
                               .tooltip = anywayText,
                               .foreground = c::muted,
                               .textStyle = {.underline = true}}));
  } else {
    rows.push_back(CheckoutSheetButton("ru-closed-anyway", anywayText, true, anyway));
  }
  rows.push_back(TextButton({.key = Key("ru-closed-cancel"),
                             .label = tr("cancel"),
                             .onPressed =
                                 [done] {
                                   // Cancel reports no choice at all, unlike going on, which
                                   // reports a choice without an alternative. The flow then
                                   // returns neither a result nor an alternative and does not
                                   // repeat the request.
                                   if (done) done(std::nullopt);
                                 },
                             .tooltip = tr("cancel"),
                             .foreground = Colors::white}));
  Widget card = CheckoutCard(std::move(rows), {.key = Key("ru-closed-dialog"),
                                               .maxWidth = kRuClosedDialogMaxWidth,
                                               .padding = EdgeInsets::all(22),
                                               .radius = BorderRadius::circular(20),
                                               .spacing = 12});
  // The reason is the same code that the flow compares the refusal with.
  return NoticeImpression(
      {.reason = kRuClosedCode,
       .severity = "warning",
       .presentation = "dialog",
       .child = Center(Padding(EdgeInsets::all(24), DialogTapCatcher(std::move(card))))});
}

Widget MakeRuClosedDialog(RuClosedDialogOptions options) {
  return widgetWithOptions<RuClosedDialog>(std::move(options));
}

Task<std::optional<RuClosedChoice>> showRuClosedDialog(BuildContext& context, RuClosedAnswer answer,
                                                       bool alternativesSelectable) {
  DialogOptions options{
      .builder =
          [answer, alternativesSelectable](BuildContext& c) {
            // Looked up from the builder's own context, which lies inside the dialog, rather than
            // from the caller's context.
            NavigatorState* nav = navigatorOf(c);
            return MakeRuClosedDialog({.answer = answer,
                                       .alternativesSelectable = alternativesSelectable,
                                       .onDone = popWithChoice<RuClosedChoice>(nav)});
          },
      .name = "ru-closed-dialog",
      .barrierLabel = tr("close")};
  return showDialog<RuClosedChoice>(context, std::move(options));
}

// A null context gives an empty view, for which shown() returns null. Otherwise the context's own
// state is preferred and the nearest state above it is the fallback, so a stateless view is
// tracked through its ancestor.
RuClosedView RuClosedView::of(BuildContext* context) {
  if (!context) return {};
  if (auto* own = dynamic_cast<StatefulElement*>(context)) {
    return {.state = &own->state(), .alive = own->state().alive()};
  }
  if (auto* above = context->findAncestorState<StateBase>()) {
    return {.state = above, .alive = above->alive()};
  }
  return {};
}

BuildContext* RuClosedView::shown() const {
  // The order matters: state is a raw pointer that may dangle once its owner is gone, so the alive
  // token is tested before mounted() reads through it.
  if (!state || !alive || !state->mounted()) return nullptr;
  return &state->context();
}

}  // namespace quelvo
