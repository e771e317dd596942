/*
 * Builds the widgets that show how loaded a shared service is: a full card, a compact strip, the
 * zone bar both of them draw, and a calculator the card can embed. The ShareLoad is copied into
 * the painters and the calculator's widget, so they don't depend on the caller's object later. The
 * zone picks the colours and, through shareLoadZoneKey, the wording. Until the load is measured,
 * the card and the strip leave out the bar and percentage and use a muted colour with a measuring
 * text. Only the calculator keeps state, which is the typed count.
 */
#include "widgets/share_load/share_load_card.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/controls.h"
#include "widgets/custom_paint.h"
#include "widgets/semantics.h"
#include "widgets/share_load/share_load_bar.h"
#include "widgets/share_load/sharing_capacity.h"
#include "widgets/text.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

// Asks for all the width the parent allows, so what uses it has to sit under a parent of bounded
// width.
constexpr double kShareLoadCardFullWidth = std::numeric_limits<double>::infinity();

Color shareLoadCardZoneColor(ShareLoad::Zone zone) { return Color::argb(shareLoadZoneColor(zone)); }

// The key is put together at run time, so a search for a whole advice key finds nothing here:
// yellow with the prefix "share_load_advice_" gives "share_load_advice_yellow". A new zone or
// prefix needs its translations added to match.
std::string shareLoadZoneKey(ShareLoad::Zone zone, const char* prefix) {
  static constexpr MemberNames<3> kNames{"green", "yellow", "red"};
  return std::string(prefix) + std::string(memberName(kNames, zone, "green"));
}

class ShareLoadBarPainter : public CustomPainter {
 public:
  ShareLoadBarPainter(ShareLoad load, double thickness)
      : load_(std::move(load)), thickness_(thickness) {}
  void paint(Canvas& canvas, Size size) override {
    paintShareLoadBar(canvas, size.width, load_, thickness_);
  }
  // Painters are made anew with each widget, so the old and new ones are compared by value; an
  // equal load and thickness need no new drawing. A painter of another type fails the cast and
  // forces a repaint.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const ShareLoadBarPainter*>(&old);
    return o == nullptr || !(o->load_ == load_) || o->thickness_ != thickness_;
  }

 private:
  ShareLoad load_;
  double thickness_;
};

// Draws one bar per entry of hourly, in list order from left to right. The caption row under the
// chart relies on that order, the oldest hour first and the current one last.
class ShareLoadChartPainter : public CustomPainter {
 public:
  explicit ShareLoadChartPainter(ShareLoad load) : load_(std::move(load)) {}
  void paint(Canvas& canvas, Size size) override {
    // With no entries there is no slot width to work out.
    if (load_.hourly.empty()) return;
    const double slot = size.width / static_cast<double>(load_.hourly.size());
    // Each slot gives up 1.2 on either side as a gap. A chart 240 wide with 24 entries has slots
    // of 10 and bars of 7.6, the first starting at 1.2. Slots narrower than 3.4 still get a bar 1
    // wide.
    const double barWidth = std::max(slot - 2.4, 1.0);
    for (size_t i = 0; i < load_.hourly.size(); ++i) {
      const int64_t v = load_.hourly[i];
      const double h = shareLoadHourlyBarHeight(v);
      // A negative entry is no load value, so it gets the empty colour and zoneOf isn't asked
      // about it.
      const Color color = v < 0 ? Color::argb(kShareLoadChartEmpty)
                                : shareLoadCardZoneColor(load_.zoneOf(v)).withOpacity(0.85);
      // y grows downwards, so taking the height off the box's height stands the bar on the bottom
      // edge. A value of 50 is 27 high and starts at y = 27 in the 54-high chart.
      canvas.drawRoundedRect({static_cast<double>(i) * slot + 1.2, size.height - h, barWidth, h},
                             BorderRadius::circular(2), {.color = color});
    }
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const ShareLoadChartPainter*>(&old);
    return o == nullptr || !(o->load_ == load_);
  }

 private:
  ShareLoad load_;
};

Widget shareLoadZonePill(ShareLoad::Zone zone) {
  const Color color = shareLoadCardZoneColor(zone);
  return Container(
      {.key = Key("share-load-pill"),
       .padding = EdgeInsets::symmetric(10, 3),
       .decoration = BoxDecoration{.color = color.withOpacity(0.16), .stadium = true},
       .child = Text(tr(shareLoadZoneKey(zone, "share_load_zone_")),
                     {.style = {.size = 11.5, .weight = FontWeight::semiBold, .color = color},
                      .maxLines = 1})});
}

// One label per band; a band of no width gets no label.
Widget shareLoadZoneLegend(const ShareLoad& load) {
  // Measured against a width of 100, the bands come out as percentages. The labels then share the
  // row in the same proportions as the bar's zones, whatever the real width is.
  const auto bands = shareLoadBandWidths(load, 100);
  const char* keys[3] = {"share_load_zone_green", "share_load_zone_yellow",
                         "share_load_zone_red_short"};
  const ShareLoad::Zone zones[3] = {ShareLoad::Zone::green, ShareLoad::Zone::yellow,
                                    ShareLoad::Zone::red};
  const TextAlign aligns[3] = {TextAlign::left, TextAlign::center, TextAlign::right};
  Widgets cells;
  for (int i = 0; i < 3; ++i) {
    // Flex is a whole number, so the bands are scaled to tenths of a percent: thresholds of 70 and
    // 90 give 700, 200 and 100. A band that rounds to 0 is skipped, which also keeps a zero flex
    // from reaching Expanded.
    const int flex = static_cast<int>(std::lround(bands[i] * 10));
    if (flex <= 0) continue;
    cells.push_back(Expanded(
        Text(tr(keys[i]),
             {.style = {.size = 11.0, .color = shareLoadCardZoneColor(zones[i]).withOpacity(0.85)},
              .maxLines = 1,
              .overflow = TextOverflow::ellipsis,
              .align = aligns[i]}),
        flex));
  }
  return Row(cells);
}

// The box has to be kShareLoadChartHeight high, because shareLoadHourlyBarHeight works out its
// bars against that constant and not against the size given to the painter.
Widget shareLoadHourlyChart(const ShareLoad& load) {
  const TextStyle caption{.size = 10.5, .color = app_colors::mutedSoft};
  return Column(
      {CustomPaint({.key = Key("share-load-chart"),
                    .painter = std::make_shared<ShareLoadChartPainter>(load),
                    .child = SizedBox(
                        {.width = kShareLoadCardFullWidth, .height = kShareLoadChartHeight})}),
       SizedBox(0, 4),
       Row({Text(tr("share_load_chart_from"), {.style = caption}), Spacer(),
            Text(tr("share_load_chart_now"), {.style = caption})})},
      {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
}

// Declared ahead because the widget names its state type as a template argument, while the state
// in turn needs the complete widget.
class SharingCapacityState;

struct SharingCapacityWidget : public StatefulOf<SharingCapacityWidget, SharingCapacityState> {
  ShareLoad load;
  std::string typeName() const override { return "SharingCapacity"; }
};

// Holds the typed count and works out the slots afresh in each build, so no stored result can fall
// out of step with the text or the load.
class SharingCapacityState : public quelvo::State<SharingCapacityWidget> {
 public:
  // Starts with a valid count, so a result is there before anything is typed; it matches the
  // field's hint.
  void initState() override { _count.setText("9"); }
  Widget build(BuildContext&) override {
    const ShareLoad& load = widget().load;
    // This check also guards the dereferences of the key limit and window below. The used count
    // isn't covered by it and has its own fallback, a dash.
    if (!sharingCapacityShown(load)) return SizedBox(0, 0);
    const TextStyle body{.size = 12.5, .color = app_colors::sheetText};
    const TextStyle muted{.size = 12.0, .color = app_colors::mutedSoft};
    // The calculator is known to apply at this point, so an empty result can only mean a count
    // outside 1 to 10,000, and the invalid text is shown for it.
    const auto slots = sharingCapacitySlots(load, _count.text());
    return Column(
        {Text(tr("capacity_keys",
                 {{"used", load.kestrixKeysUsed ? std::to_string(*load.kestrixKeysUsed) : "\u2014"},
                  {"limit", std::to_string(*load.kestrixKeyLimit)},
                  {"hours", std::to_string(*load.kestrixKeyWindowHours)}}),
              {.key = Key("capacity-keys"), .style = body}),
         SizedBox(0, 4), Text(tr("capacity_semantics"), {.style = muted}), SizedBox(0, 8),
         TextField({.key = Key("capacity-input"),
                    .controller = &_count,
                    .label = tr("capacity_input"),
                    .hint = "9",
                    .keyboard = KeyboardKind::number,
                    .digitsOnly = true,
                    .onChanged = [this](const std::string&) { setState([] {}); }}),
         SizedBox(0, 6),
         Text(slots ? trPlural("capacity_slots", static_cast<double>(*slots))
                    : tr("capacity_invalid"),
              {.key = Key("capacity-result"), .style = body}),
         SizedBox(0, 4), Text(tr("capacity_price_note"), {.style = muted})},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
  }

 private:
  // The text field is given a pointer to this, so it lives in the state and not in build, where
  // the typed text would be lost with each rebuild.
  TextEditingController _count;
};

}  // namespace

Widget SharingCapacity(const ShareLoad& load, Key key) {
  auto w = std::make_shared<SharingCapacityWidget>();
  w->key = std::move(key);
  w->load = load;
  return w;
}

// Rows are pushed in the order they appear on screen. The people line is always there; the load
// section, calculator, chart and buy button each depend on their own condition.
Widget ShareLoadCard(ShareLoadCardOptions o) {
  const ShareLoad& load = o.load;
  const ShareLoad::Zone zone = load.zone();
  const Color zoneColor = shareLoadCardZoneColor(zone);
  // Decides both the coloured border and the buy button. An unmeasured load never warns, whatever
  // zone() answers for it.
  const bool warn = load.measured && zone != ShareLoad::Zone::green;
  const std::string title =
      o.location ? tr("share_load_title_at", {{"location", *o.location}}) : tr("share_load_title");
  Widgets header{
      Icon(app_icons::speed,
           {.size = 18.0, .color = load.measured ? zoneColor : Color::argb(kShareLoadMuted)}),
      SizedBox(8, 0),
      Expanded(Text(
          title,
          {.key = Key("share-load-title"),
           .style = {.size = 14.0, .weight = FontWeight::semiBold, .color = app_colors::sheetText},
           .maxLines = 1,
           .overflow = TextOverflow::ellipsis}))};
  if (load.measured) header.push_back(shareLoadZonePill(zone));
  Widgets rows{Row(header), SizedBox(0, 10)};
  if (load.measured) {
    rows.push_back(
        Row({Text(std::to_string(load.nowPct) + "%",
                  {.key = Key("share-load-now"),
                   .style = {.size = 28.0, .weight = FontWeight::bold, .color = zoneColor}}),
             SizedBox(10, 0),
             Expanded(Text(tr("share_load_peak", {{"peak", std::to_string(load.peak24hPct)}}),
                           {.style = {.size = 12.0, .color = app_colors::mutedSoft}}))}));
    rows.push_back(SizedBox(0, 6));
    // A thickness of 10 makes this row 18 high, since ShareLoadBar adds 8.
    rows.push_back(ShareLoadBar(load, 10, Key("share-load-bar")));
    rows.push_back(SizedBox(0, 4));
    rows.push_back(shareLoadZoneLegend(load));
    rows.push_back(SizedBox(0, 8));
    rows.push_back(Text(tr(shareLoadZoneKey(zone, "share_load_advice_")),
                        {.key = Key("share-load-advice"),
                         .style = {.size = 12.5, .color = app_colors::sheetText}}));
  } else {
    rows.push_back(Text(tr("share_load_measuring"),
                        {.key = Key("share-load-measuring"),
                         .style = {.size = 12.5, .color = app_colors::mutedSoft}}));
  }
  rows.push_back(SizedBox(0, 8));
  rows.push_back(Text(
      tr("share_load_people",
         {{"n", std::to_string(load.guests)}, {"today", std::to_string(load.guestsToday)}}),
      {.key = Key("share-load-people"), .style = {.size = 12.5, .color = app_colors::sheetText}}));
  // SharingCapacity would collapse to nothing by itself, but the 10-high gap before it would stay,
  // so the same condition is tested here. It doesn't depend on the load being measured.
  if (sharingCapacityShown(load)) {
    rows.push_back(SizedBox(0, 10));
    rows.push_back(SharingCapacity(load, Key("share-load-capacity")));
  }
  // The chart is opt-in, and an empty list drops its title and captions along with the drawing.
  if (o.showChart && load.measured && !load.hourly.empty()) {
    rows.push_back(SizedBox(0, 12));
    rows.push_back(Text(tr("share_load_chart_title"),
                        {.style = {.size = 12.0, .color = app_colors::mutedSoft}}));
    rows.push_back(SizedBox(0, 6));
    rows.push_back(shareLoadHourlyChart(load));
  }
  if (warn) {
    rows.push_back(SizedBox(0, 12));
    rows.push_back(FilledButton(
        {.key = Key("share-load-buy"),
         .label = tr("share_load_buy"),
         .icon = Icons::add,
         .onPressed = o.onBuy,
         .background = zone == ShareLoad::Zone::red ? zoneColor : app_colors::accent,
         .foreground = zone == ShareLoad::Zone::red ? Color::argb(0xFF1A0F12) : Colors::white,
         .height = 44.0,
         .expand = true}));
  }
  return Semantics(
      {.key = o.key,
       .role = SemanticsRole::group,
       .label = title,
       .child =
           Container({.padding = EdgeInsets::all(14),
                      .decoration = BoxDecoration{.color = app_colors::sheetCard,
                                                  .border = {1, warn ? zoneColor.withOpacity(0.55)
                                                                     : app_colors::sheetBorder},
                                                  .radius = BorderRadius::circular(14)},
                      .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min})})});
}

// The one colour, from the zone or muted while measuring, tints the icons, text, border and
// background, the last two at low opacity.
Widget ShareLoadStrip(const ShareLoad& load, std::function<void()> onTap, Key key) {
  const Color color =
      load.measured ? shareLoadCardZoneColor(load.zone()) : Color::argb(kShareLoadMuted);
  const std::string text =
      load.measured ? trPlural("share_load_strip", static_cast<double>(load.guests),
                               {{"pct", std::to_string(load.nowPct)}})
                    : trPlural("share_load_strip_measuring", static_cast<double>(load.guests));
  Widgets rows{Row({Icon(app_icons::people, {.size = 16.0, .color = color}), SizedBox(6, 0),
                    Expanded(Text(text, {.key = Key("share-load-strip-text"),
                                         .style = {.size = 12.5, .color = color},
                                         .maxLines = 1,
                                         .overflow = TextOverflow::ellipsis})),
                    Icon(Icons::chevronRight, {.size = 16.0, .color = color})})};
  if (load.measured) {
    rows.push_back(SizedBox(0, 4));
    rows.push_back(ShareLoadBar(load, 5, Key("share-load-strip-bar")));
  }
  // The label and press action sit on this outer node, and the content is kept out of the
  // semantics tree by ExcludeSemantics; otherwise a screen reader would meet the same text twice.
  // The GestureDetector handles pointer taps with the same callback.
  return Semantics(
      {.key = std::move(key),
       .role = SemanticsRole::button,
       .label = text,
       .onPress = onTap,
       .child = GestureDetector(
           {.onTap = onTap,
            .child = ConstrainedBox(
                {.maxWidth = 300.0,
                 .child =
                     Container({.padding = EdgeInsets::symmetric(10, 8),
                                .decoration = BoxDecoration{.color = color.withOpacity(0.09),
                                                            .border = {1, color.withOpacity(0.35)},
                                                            .radius = BorderRadius::circular(12)},
                                .child = ExcludeSemantics(
                                    Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min}))})})})});
}

Widget ShareLoadBar(const ShareLoad& load, double thickness, Key key) {
  return CustomPaint(
      {.key = key,
       .painter = std::make_shared<ShareLoadBarPainter>(load, thickness),
       .child = SizedBox({.width = kShareLoadCardFullWidth, .height = thickness + 8})});
}

}  // namespace quelvo
