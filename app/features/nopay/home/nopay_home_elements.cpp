/*
 * Builds the trial's pieces of the home page from option structs and a home view, keeping no state
 * of its own. nopayTrialRowFacts() decides what the location row says and NopayTrialLocationRow()
 * only lays it out, so wording rules change in the first. Taps go back through the callbacks in
 * the options, and heights through NopayMeasured(). What is drawn is fixed when a function is
 * called, apart from the protocol pill, which reads the screen size and text scale as it builds.
 */
#include "features/nopay/home/nopay_home_elements.h"

#include <algorithm>
#include <utility>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "features/nopay/ui/nopay_country_code.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "utils/app_asset.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/location_tile.h"
#include "widgets/controls.h"
#include "widgets/home/report_height.h"
#include "widgets/home/status/service_badges.h"
#include "widgets/inherited.h"
#include "widgets/listener.h"
#include "widgets/paragraph.h"
#include "widgets/semantics.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

constexpr const char* kPillProduct = "QuelvoVPN";
constexpr Color kStartBlue = Color::rgb(0x2563EB);

}  // namespace

// The screen limit is applied last, so it beats the lower bound. Label 60 and item 80 give 246,
// raised to 284; on a screen 300 wide the result is 268. A label of 150 and an item of 90 on a
// wide screen give 346.
double nopayProtocolPillWidth(double labelWidth, double itemWidth, double screenWidth) {
  return std::min(std::max(labelWidth + itemWidth + 106, 284.0), screenWidth - 32);
}

Widget NopayProtocolPill(NopayProtocolPillOptions o) {
  return Builder([o = std::move(o)](BuildContext& context) -> Widget {
    const MediaData& media = mediaOf(context);
    const std::string label = tr("vpn_protocol");
    const double w = nopayProtocolPillWidth(
        measureTextWidth(label, {.size = 15.0}, media.textScale),
        measureTextWidth(kPillProduct, {.size = 14.0}, media.textScale), media.size.width);
    const double dim = o.busy ? 0.45 : 1.0;
    Widget selector = Row(
        {Expanded(Column(
             {Text(kPillProduct,
                   {.style = {.size = 14.0, .weight = FontWeight::semiBold, .color = Colors::white},
                    .maxLines = 1}),
              KestrixBadge(true)},
             {.crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min})),
         SizedBox(6, 0),
         Icon(Icons::expandMore, {.size = 20, .color = Colors::white.withOpacity(dim)})});
    // Copied out of the options so that the pointer handler owns what it uses and doesn't depend
    // on the builder's closure after the build.
    std::function<void()> tap = o.onTap;
    const bool busy = o.busy;
    Widget box = Container(
        {.key = Key("nopay-protocol-pill"),
         .maxWidth = w,
         .padding = EdgeInsets::symmetric(18, 8),
         .decoration = BoxDecoration{.color = Colors::white.withOpacity(0.08), .stadium = true},
         .child =
             Row({Text(label, {.style = {.size = 15.0, .color = Colors::white.withOpacity(dim)},
                               .maxLines = 1}),
                  SizedBox(12, 0),
                  Expanded(Listener({.onPointerDown =
                                         [tap, busy](const PointerEvent&) {
                                           // Acts on pointer down, not on a finished tap, and only
                                           // over the right-hand part; the label isn't covered by
                                           // the listener. A missing callback is skipped.
                                           if (!busy && tap) tap();
                                         },
                                     .child = selector}))})});
    return Semantics({.label = label + ": " + kPillProduct, .enabled = !busy, .child = box});
  });
}

// The callback goes both to the gesture detector, for the pointer, and to the focus wrapper, which
// handles the button as a focus target. The radius 22 is half the height of 44, matching the
// stadium ends.
Widget NopayPillButton(NopayPillButtonOptions o) {
  Widget face = Container(
      {.height = 44,
       .padding = EdgeInsets::symmetric(24, 0),
       .decoration = BoxDecoration{.color = kStartBlue, .stadium = true},
       .alignment = Alignment::center(),
       .child =
           Text(o.label,
                {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white},
                 .maxLines = 1})});
  // The TV focus ring draws the border while the button has the focus.
  return MakeTvFocusable(
      {.key = Key("nopay-pill"),
       .child = GestureDetector(
           {.onTap = o.onTap, .mouseCursor = "pointer", .label = o.label, .child = face}),
       .onTap = o.onTap,
       .radius = 22,
       .autofocus = o.autofocus,
       .semanticLabel = o.label});
}

Widget NopayStartRow(NopayStartRowOptions o) {
  // Title and caption each fall back to the standard text when the options leave them out. The
  // minutes go in twice: as a number to choose the plural form and as text to fill the
  // placeholder.
  const std::string title = o.title.value_or(npTr("start_button"));
  const std::string caption = o.caption.value_or(trPlural(
      "nopay.a.start_caption", double(o.minutes), {{"minutes", std::to_string(o.minutes)}}));
  Widget bar = Container(
      {.height = 56,
       .maxWidth = 420,
       .decoration = BoxDecoration{.color = kStartBlue, .stadium = true},
       .alignment = Alignment::center(),
       .child = Row(
           {Icon(o.icon.value_or(app_icons::bolt), {.size = 22, .color = Colors::white}),
            SizedBox(10, 0),
            Flexible(Column(
                {Text(title, {.style = {.size = 16.0,
                                        .weight = FontWeight::semiBold,
                                        .color = Colors::white},
                              .maxLines = 1,
                              .overflow = TextOverflow::ellipsis}),
                 Text(caption, {.style = {.size = 12.0, .color = Colors::white.withOpacity(0.8)},
                                .maxLines = 1,
                                .overflow = TextOverflow::ellipsis})},
                {.crossAxisAlignment = CrossAxisAlignment::start,
                 .mainAxisSize = MainAxisSize::min}))},
           {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min})});
  // Center keeps the bar in the middle where there is more room than its 420 limit. The ring
  // radius 28 is half of the 56 height; a changed height needs a new radius.
  return Center(MakeTvFocusable(
      {.key = Key("nopay-start-row"),
       .child = GestureDetector(
           {.onTap = o.onTap, .mouseCursor = "pointer", .label = title, .child = bar}),
       .onTap = o.onTap,
       .radius = 28,
       .semanticLabel = title}));
}

NopayTrialRowFacts nopayTrialRowFacts(const NopayHomeView& v) {
  NopayPlace place = v.exitPlace;
  // While the pick runs the exit may still be unknown, so the pick's single place stands in. If
  // that is missing too, the title is the picking text and there is no subtitle.
  if (v.stage == NopayHomeStage::picking && place.isEmpty()) {
    place = v.pick.singlePlace.value_or(NopayPlace{});
  }
  NopayTrialRowFacts f;
  f.title = place.countryName.empty() ? npTr("row_picking_title") : place.countryName;
  if (!place.cityName.empty()) f.subtitle = place.cityName;
  if (v.entryPlace && !v.entryPlace->cityName.empty()) {
    f.entry = npTr("row_entry", {{"city", v.entryPlace->cityName}});
  }
  // Only a two-letter code can name a flag, and it is passed in lower case: DE becomes de.
  // Otherwise the flag stays unset.
  if (npTwoLetterCode(place.country)) f.flag = lowerAscii(place.country);
  // First match wins for the note: the trial's minutes while picking, then a tail supplied by
  // nopayBcRowTail(), then the end time. With none of these the row has no note.
  if (v.stage == NopayHomeStage::picking) {
    f.note = npTr("row_minutes", {{"minutes", std::to_string(v.minutes)}});
  } else if (std::optional<std::string> tail = nopayBcRowTail(v)) {
    f.note = std::move(*tail);
  } else if (v.endsAt) {
    f.note = npTr("row_until", {{"time", npClock(*v.endsAt)}});
  }
  f.split = v.ruDirect;
  return f;
}

Widget NopayTrialLocationRow(NopayTrialLocationRowOptions o) {
  const NopayTrialRowFacts f = nopayTrialRowFacts(o.view);
  return LocationTile({.key = Key("nopay-trial-row"),
                       .title = f.title,
                       .subtitle = f.subtitle,
                       .detail = f.entry,
                       .note = f.note,
                       .countryCode = f.flag,
                       .showSplit = f.split,
                       .onPressed = o.onTap,
                       .trailingAsset = appAsset("assets/images/buttons/home/settings.png"),
                       .trailingLabel = tr("server_settings"),
                       .onTrailingPressed = o.onGear,
                       .minHeight = 55});
}

Widget NopaySignedInHeading(const NopayHomeView& v) {
  Widgets column{
      Text(v.exitPlace.countryName,
           {.style = {.size = 22.0, .weight = FontWeight::semiBold, .color = Colors::white},
            .align = TextAlign::center})};
  // The second line holds the city, the entry, or both: for a pair, the exit city Paris and the
  // entry text are joined with a middle dot, and without an exit city the entry stands alone. An
  // empty line isn't added, so it takes no room.
  std::string line = v.exitPlace.cityName;
  if (v.isPair() && v.entryPlace) {
    const std::string entry = npTr("row_entry", {{"city", v.entryPlace->cityName}});
    line = line.empty() ? entry : line + " \u00b7 " + entry;
  }
  if (!line.empty()) {
    column.push_back(Text(line, {.style = {.size = 14.0, .color = Colors::white.withOpacity(0.8)},
                                 .maxLines = 1,
                                 .align = TextAlign::center}));
  }
  return Column(column, {.key = Key("nopay-signed-in-heading"),
                         .crossAxisAlignment = CrossAxisAlignment::center,
                         .mainAxisSize = MainAxisSize::min});
}

Widget NopayBannerAction(NopayBannerActionOptions o) {
  const std::string label =
      trPlural("nopay.a4.banner_try", double(o.minutes), {{"minutes", std::to_string(o.minutes)}});
  return Column(
      {OutlinedButton({.label = label, .onPressed = o.onTap, .foreground = Colors::white}),
       SizedBox(0, 6),
       Text(tr("nopay.a4.banner_caption"),
            {.style = {.size = 12.0, .color = Colors::white.withOpacity(0.8)},
             .align = TextAlign::center})},
      {.key = Key("nopay-banner-action"),
       .crossAxisAlignment = CrossAxisAlignment::center,
       .mainAxisSize = MainAxisSize::min});
}

// The height comes through the callback and not as a result, so a caller that sizes other things
// by it has to store it and build again.
Widget NopayMeasured(Widget child, std::function<void(double)> onHeight) {
  return ReportHeight(std::move(child), std::move(onHeight));
}

}  // namespace quelvo
