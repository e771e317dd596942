// Custom exit rules of the paired route (one card per rule with a country and an exit field, and
// the add tile), the searchable pick sheet both legs and rules use, and the picker field.
#include <glib.h>

#include <algorithm>
#include <map>

#include "features/best_location/best_location_theme.h"
#include "features/best_location/screens/best_location_page.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "widgets/animated_switcher.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/controls.h"
#include "widgets/custom_paint.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

// Shows and edits the page's custom exit rules, whose single source is
// controller().customExitRows: the cards are built from that list, and adding, changing or
// removing a rule alters it inside setState. A tap on a card's field spawns _pickRuleCountry or
// _pickRuleExit, which builds the items, awaits _pickSheet and writes the picked key into the row
// with the same id. The sheet narrows its items with _filterItems and closes with the key of the
// tapped row. _buildRules later joins the rows with the ranked results and leaves out those that
// are not complete.
constexpr double kSheetHeightFraction = 0.72;
constexpr double kDashWidth = 1.4;
constexpr double kDashRadius = 14;
constexpr double kDash = 6, kDashGap = 4;
const Color kPlaceholderBorder = BestLocationColors::blue.withAlpha(0.6);

// The add tile's outline: dashes of 6 and gaps of 4 along a rounded rectangle.
class DashedBorder : public CustomPainter {
 public:
  explicit DashedBorder(Color c) : color(c) {}
  Color color;
  double radius = kDashRadius;
  void paint(Canvas& canvas, Size size) override {
    Path outline;
    outline.addRoundedRect(Rect::fromOffsetSize({}, size), BorderRadius::circular(radius));
    Paint p{.color = color, .stroke = true, .strokeWidth = kDashWidth};
    canvas.drawPath(dashedPath(outline, {kDash, kDashGap}), p);
  }
  // A painter of another type, for which the cast gives null, or one with another colour asks for
  // a repaint.
  bool shouldRepaint(const CustomPainter& old) const override {
    auto* o = dynamic_cast<const DashedBorder*>(&old);
    return !o || !(o->color == color);
  }
};

// Lower-cases text for the search, beyond ASCII as well: "ÉTÉ" becomes "été". g_utf8_strdown needs
// valid UTF-8, so other bytes take the ASCII path. The check also fails on an embedded zero byte,
// so the copy below cannot stop early at one.
std::string lowered(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
    return lowerAscii(text);
  gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  // GLib hands over a newly allocated string, so it is copied before g_free releases it.
  std::string out(down);
  g_free(down);
  return out;
}

// What one sheet needs to draw itself. The field selected holds the key of the current choice, not
// its label, and is empty when nothing has been chosen yet.
struct PickSheetArgs {
  std::vector<BestLocationPickItem> items;
  std::string searchHint;
  std::optional<std::string> selected;
  std::string title;
};

// Declared ahead because PickSheet names its state class as a template argument before that class
// is defined.
class PickSheetState;

class PickSheet : public StatefulOf<PickSheet, PickSheetState> {
 public:
  explicit PickSheet(PickSheetArgs a) : args(std::move(a)) {}
  PickSheetArgs args;
  std::string typeName() const override { return "BestLocationPickSheet"; }
};

// Keeps only the search text. Typing stores it through setState, and the next build filters the
// full item list again, so deleting characters brings rows back.
class PickSheetState : public State<PickSheet> {
 public:
  Widget build(BuildContext& context) override {
    const auto& a = widget().args;
    const MediaData& media = mediaOf(context);
    // The tap handlers of the rows keep this pointer after build returns, so the context has to
    // live as long as the rows do.
    BuildContext* at = &context;
    const auto shown = BestLocationPageState::_filterItems(a.items, query_);
    Widget list;
    // Reached both when no item matches and when the caller passed no items at all, for example
    // when no rule countries are loaded.
    if (shown.empty()) {
      list = Center(Text(tr("best_location_custom_nothing"),
                         {.key = Key("best-location-pick-nothing"),
                          .style = BestLocationPageState::_t(13, BestLocationColors::muted, 1.35),
                          .align = TextAlign::center}));
    } else {
      Widgets rows;
      for (const auto& item : shown) rows.push_back(row(item, a.selected, at));
      list = ListViewChildren(std::move(rows), {.key = Key("best-location-pick-list")});
    }
    // The title and the search field stay put while the list takes the rest of a fixed height, so
    // the sheet does not shrink as the search leaves fewer rows.
    Widget content = Column(
        {Padding(EdgeInsets::only(20, 4, 20, 10),
                 Text(a.title, {.style = BestLocationPageState::_t(17, Colors::white, 1.25,
                                                                   FontWeight::bold)})),
         Padding(EdgeInsets::symmetric(16, 0),
                 TextField({.key = Key("best-location-pick-search"),
                            .hint = a.searchHint,
                            .prefixIcon = Icons::search,
                            .onChanged =
                                [this](const std::string& q) { setState([&] { query_ = q; }); }})),
         SizedBox(0, 8), Expanded(list)},
        {.crossAxisAlignment = CrossAxisAlignment::stretch});
    // The sheet itself stays above the keyboard.
    return SizedBox(media.size.width, media.size.height * kSheetHeightFraction, content);
  }

 private:
  static Widget row(const BestLocationPickItem& item, const std::optional<std::string>& selected,
                    BuildContext* at) {
    // With no selection, or with a key that is not among the items, no row is marked.
    const bool chosen = selected && *selected == item.key;
    Widgets texts{Text(item.label, {.style = BestLocationPageState::_t(14, Colors::white, 1.25,
                                                                       FontWeight::semiBold),
                                    .maxLines = 1,
                                    .overflow = TextOverflow::ellipsis})};
    if (item.note) {
      texts.push_back(Text(
          *item.note, {.style = BestLocationPageState::_t(11.5, BestLocationColors::muted, 1.3)}));
    }
    Widgets line{BestLocationPageState::_codeFlagOrDot(item.flag, 22), SizedBox(12, 0),
                 Expanded(Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min}))};
    if (item.right) {
      line.push_back(SizedBox(8, 0));
      line.push_back(Text(*item.right, {.style = BestLocationPageState::_t(
                                            13, item.rightColor.value_or(BestLocationColors::muted),
                                            1.2, FontWeight::bold)}));
    }
    if (chosen) {
      line.push_back(SizedBox(8, 0));
      line.push_back(Icon(Icons::check, {.size = 20, .color = BestLocationColors::blue}));
    }
    // The handler needs its own copy of the key: item refers to an element of the filtered list,
    // which is local to build and gone by the time of a tap.
    const std::string key = item.key;
    return GestureDetector(
        {.key = Key("best-location-pick-" + item.key),
         .onTap =
             [at, key] {
               // The key becomes the sheet's result, which the pick methods await. Without a
               // navigator the tap does nothing.
               if (auto* n = navigatorOf(*at)) n->pop(key);
             },
         .child = Container({.padding = EdgeInsets::symmetric(16, 10),
                             .color = chosen ? Color::argb(0x1F4265E8) : Colors::transparent,
                             .child = Row(std::move(line))})});
  }
  std::string query_;
};

}  // namespace

// The missing round-trip time is handled first, so ms() is asked for only when there is a
// measurement.
std::string BestLocationPageState::_msText(const LocationLatency& l) {
  if (!l.rtt) return tr("best_location_no_answer");
  return tr("best_location_ms", {{"ms", std::to_string(l.ms())}});
}

// A code of exactly two characters gets a flag, in lower case: "DE" is drawn as "de". A missing
// code or one of another length, such as "EU1", gets an icon on a round ground instead, at 0.7 of
// the size, so 14 for a size of 20.
Widget BestLocationPageState::_codeFlagOrDot(const std::optional<std::string>& code, double size) {
  if (code && place_text::characters(*code) == 2) return _codeFlag(lowerAscii(*code), size);
  return IconMark(size, BoxDecoration{.color = BestLocationColors::outline, .circle = true},
                  Icon(Icons::public_, {.size = size * 0.7, .color = BestLocationColors::muted}));
}

// Keeps the items that contain the query anywhere in their label, note or key, in their given
// order. Since the key is searched too, a country can be found by its code: " DE " is trimmed and
// lowered to "de", which matches the key "DE". A blank query returns the whole list.
std::vector<BestLocationPickItem> BestLocationPageState::_filterItems(
    const std::vector<BestLocationPickItem>& items, const std::string& query) {
  const std::string q = lowered(place_text::trimmed(query));
  if (q.empty()) return items;
  std::vector<BestLocationPickItem> out;
  for (const auto& item : items) {
    const std::string hay = lowered(item.label + " " + item.note.value_or("") + " " + item.key);
    if (hay.find(q) != std::string::npos) out.push_back(item);
  }
  return out;
}

// The closed field that opens a pick sheet when tapped. The placeholder flag changes the look
// alone, to muted text and a blue border; the tap works either way. rightColor matters only when
// there is a right-hand text.
Widget BestLocationPageState::_pickerField(std::optional<std::string> flag, Key key,
                                           const std::string& text, std::function<void()> onTap,
                                           bool placeholder, std::optional<std::string> right,
                                           std::optional<Color> rightColor) {
  Widgets line{_codeFlagOrDot(flag, 20), SizedBox(10, 0),
               Expanded(Text(
                   text, {.style = placeholder ? _t(13.5, BestLocationColors::muted, 1.2)
                                               : _t(13.5, Colors::white, 1.2, FontWeight::semiBold),
                          .maxLines = 1,
                          .overflow = TextOverflow::ellipsis}))};
  if (right) {
    line.push_back(SizedBox(8, 0));
    line.push_back(Text(*right, {.style = _t(12.5, rightColor.value_or(BestLocationColors::muted),
                                             1.2, FontWeight::bold)}));
  }
  line.push_back(Icon(Icons::expandMore, {.size = 18, .color = BestLocationColors::muted}));
  return GestureDetector(
      {.key = std::move(key),
       .onTap = std::move(onTap),
       .child = Container(
           {.height = 46.0,
            .padding = EdgeInsets::symmetric(12, 0),
            .decoration = BoxDecoration{.color = BestLocationColors::card,
                                        .border = {1, placeholder ? kPlaceholderBorder
                                                                  : BestLocationColors::outline},
                                        .radius = BorderRadius::circular(12)},
            .child = Row(std::move(line))})});
}

// Empty until the setup is there. The list is returned by value, so a caller that keeps a pointer
// to an element must hold the list itself, as _ruleRow does.
std::vector<RuleCountry> BestLocationPageState::_ruleCountries() const {
  return _setup ? _setup->ruleCountries : std::vector<RuleCountry>{};
}

// One above the highest id in the list, so the id is unique among the present rows, as every
// lookup by id requires. Rows 1 and 3 give 4; an empty list gives 1.
int BestLocationPageState::_nextRowId() const {
  int top = 0;
  for (const auto& r : controller().customExitRows) top = std::max(top, r.id);
  return top + 1;
}

// Turns the rows into the rules to apply, in card order. A row without a country, or whose exit
// package is not in this result, is skipped rather than reported, so there can be fewer rules than
// cards.
std::vector<CustomExit> BestLocationPageState::_buildRules(const BestLocationResult& result) const {
  std::map<std::string, const LocationLatency*> byId;
  // The map points into result.ranked, which outlives this call. If a package id occurs twice,
  // emplace keeps the first entry, the same one _customExits shows on the card.
  for (const auto& e : result.ranked) byId.emplace(e.package.id, &e);
  std::vector<CustomExit> out;
  for (const auto& row : controller().customExitRows) {
    if (!row.country) continue;
    auto it = byId.find(row.exitPackageId);
    if (it == byId.end()) continue;
    out.push_back({*row.country, *it->second});
  }
  return out;
}

// The countries that this row may choose. Those used by other rows are left out, so that a country
// is not offered for two rules, while the row's own country stays and can be shown as selected.
// With row 1 on DE and row 2 on FR, the sheet for row 1 offers DE but not FR.
std::vector<BestLocationPickItem> BestLocationPageState::_countryItems(int rowId) const {
  std::set<std::string> taken;
  for (const auto& r : controller().customExitRows)
    if (r.id != rowId && r.country) taken.insert(*r.country);
  std::optional<std::string> homeCode;
  if (_homeDirect) {
    // The home country is left out while home-direct is on. The match is exact and relies on the
    // rule codes being in upper case, whereas a DirectCountry read from a reply carries a
    // lower-case code.
    if (auto home = _home()) homeCode = upperAscii(home->code);
  }
  std::vector<BestLocationPickItem> items;
  for (const auto& c : _ruleCountries()) {
    if (taken.contains(c.code) || (homeCode && c.code == *homeCode)) continue;
    items.push_back({.flag = c.code, .key = c.code, .label = c.name});
  }
  return items;
}

// Lists every ranked location in rank order, including the entry itself and those without an
// answer. The notes only inform; they do not stop an item from being picked.
std::vector<BestLocationPickItem> BestLocationPageState::_exitItems(
    const BestLocationResult& result, const LocationLatency& entry) const {
  std::vector<BestLocationPickItem> items;
  for (const auto& e : result.ranked) {
    BestLocationPickItem item{.flag = e.country.flag, .key = e.package.id, .label = _label(e)};
    // The entry test comes first, so a location that is both the entry and already owned carries
    // the entry note.
    if (e.package.id == entry.package.id)
      item.note = tr("best_location_custom_is_entry");
    else if (_isOwned(e))
      item.note = tr("best_location_already_yours");
    item.right = _msText(e);
    item.rightColor = e.rtt ? _latencyColor(e.ms()) : BestLocationColors::muted;
    items.push_back(std::move(item));
  }
  return items;
}

// Opens the sheet and yields the key of the tapped item. Callers treat an empty result as no
// choice and leave the rule as it was.
Task<std::optional<std::string>> BestLocationPageState::_pickSheet(
    std::vector<BestLocationPickItem> items, std::string searchHint,
    std::optional<std::string> selected, std::string title) {
  PickSheetArgs a{std::move(items), std::move(searchHint), std::move(selected), std::move(title)};
  // The builder holds its own copy of the arguments, because it runs after this function's locals
  // may be gone. The height limit uses the same constant as the sheet's content, so the two change
  // together.
  return showModalBottomSheet<std::string>(
      context(), {.builder = [a](BuildContext&) { return make<PickSheet>(a); },
                  .name = "best-location-pick-sheet",
                  .style = {.scrollControlled = true,
                            .maxHeightFraction = kSheetHeightFraction,
                            .background = Color::rgb(0x0B1426),
                            .topRadius = 22}});
}

// Lets the user choose the country of one rule. The row is passed by id and searched for again
// after the wait, since a reference into the list would not survive rows being added or removed.
// If the row has gone by then, nothing is written.
Task<void> BestLocationPageState::_pickRuleCountry(int rowId) {
  std::optional<std::string> selected;
  for (const auto& r : controller().customExitRows)
    if (r.id == rowId) selected = r.country;
  // Taken before the wait, while the page certainly exists, because afterwards the page itself
  // cannot be asked whether it still does.
  const Alive alive = this->alive();
  auto shown = _pickSheet(_countryItems(rowId), tr("best_location_custom_search_country"), selected,
                          tr("best_location_custom_pick_country"));
  const std::optional<std::string> code = co_await shown;
  // The order matters: alive is tested first, so that mounted() is not called on a page that has
  // been destroyed.
  if (!alive || !mounted() || !code) co_return;
  setState([&] {
    for (auto& r : controller().customExitRows)
      if (r.id == rowId) r.country = *code;
  });
}

// Works like _pickRuleCountry, for the exit. The result and the entry come by value and so live in
// the coroutine's frame, independent of the build or the tap handler that supplied them.
Task<void> BestLocationPageState::_pickRuleExit(int rowId, BestLocationResult result,
                                                LocationLatency entry) {
  std::optional<std::string> selected;
  for (const auto& r : controller().customExitRows)
    if (r.id == rowId) selected = r.exitPackageId;
  const Alive alive = this->alive();
  auto shown = _pickSheet(_exitItems(result, entry), tr("best_location_custom_search_exit"),
                          selected, tr("best_location_custom_pick_exit"));
  const std::optional<std::string> id = co_await shown;
  if (!alive || !mounted() || !id) co_return;
  setState([&] {
    for (auto& r : controller().customExitRows)
      if (r.id == rowId) r.exitPackageId = *id;
  });
}

// Builds the whole section: heading, one card per row, then the add tile. The exit parameter is
// used only as the starting exit of a newly added rule.
Widget BestLocationPageState::_customExits(const BestLocationResult& result,
                                           const LocationLatency& entry,
                                           const LocationLatency& exit) {
  Widgets list{
      Text(tr("best_location_custom_title"),
           {.style = _t(15, Colors::white, 1.25, FontWeight::bold)}),
      Text(tr("best_location_custom_hint"), {.style = _t(12.5, BestLocationColors::muted, 1.35)})};
  for (const auto& row : controller().customExitRows) {
    // Stays empty when the row's package is not in this result; the card then shows the
    // placeholder for picking an exit, and _buildRules skips the row.
    std::optional<LocationLatency> exitResult;
    for (const auto& e : result.ranked) {
      if (e.package.id == row.exitPackageId) {
        exitResult = e;
        break;
      }
    }
    list.push_back(_ruleRow(row, entry, exitResult, result));
  }
  // Copied for the tap handler, which runs after the reference to exit may have ended.
  const std::string exitId = exit.package.id;
  Widget tile = Padding(
      EdgeInsets::all(14),
      Row({IconMark(28.0,
                    BoxDecoration{.color = BestLocationColors::blue.withAlpha(0.2),
                                  .radius = BorderRadius::circular(8)},
                    Icon(Icons::add, {.size = 18, .color = BestLocationColors::blue})),
           SizedBox(12, 0),
           Expanded(Column({Text(tr("best_location_custom_add"),
                                 {.style = _t(13.5, Colors::white, 1.25, FontWeight::semiBold)}),
                            Text(tr("best_location_custom_add_hint"),
                                 {.style = _t(12, BestLocationColors::muted, 1.3)})},
                           {.crossAxisAlignment = CrossAxisAlignment::start,
                            .mainAxisSize = MainAxisSize::min}))}));
  list.push_back(GestureDetector(
      {.key = Key("best-location-custom-add"),
       .onTap =
           [this, exitId] {
             // The new row already has an exit but no country, so _buildRules ignores it until a
             // country is picked.
             setState([&] {
               controller().customExitRows.push_back(
                   {.id = _nextRowId(), .country = std::nullopt, .exitPackageId = exitId});
             });
           },
       .child = CustomPaint(
           {.painter = std::make_shared<DashedBorder>(BestLocationColors::blue.withAlpha(0.7)),
            .child = tile})}));
  return Column(std::move(list), {.key = Key("best-location-custom-exits"),
                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 10});
}

// Builds the card of one rule. Its widget keys use the row's id, which stays the same when other
// rows are removed, while the spoken number below follows the position in the list.
Widget BestLocationPageState::_ruleRow(const CustomExitRow& row, const LocationLatency& entry,
                                       const std::optional<LocationLatency>& exitResult,
                                       const BestLocationResult& result) {
  const std::string id = std::to_string(row.id);
  // The handlers capture the id and not the row, because row refers to an element of the very list
  // that they change.
  const int rowId = row.id;
  const std::string lang = Translations::language();
  Widget remove =
      IconButton({.key = Key("best-location-rule-remove-" + id),
                  .icon = Icons::delete_,
                  .onPressed =
                      [this, rowId] {
                        setState([&] {
                          std::erase_if(controller().customExitRows,
                                        [rowId](const auto& r) { return r.id == rowId; });
                        });
                      },
                  .tooltip = tr("best_location_custom_remove"),
                  .foreground = BestLocationColors::muted});
  // Points into the local list on the next line, which must therefore stay in scope until the
  // group name is built. It stays null when no country is chosen or its code is not in the list,
  // and the field then shows the placeholder.
  const RuleCountry* country = nullptr;
  const auto countries = _ruleCountries();
  for (const auto& c : countries)
    if (row.country && c.code == *row.country) country = &c;
  Widget countryField =
      country ? _pickerField(
                    country->code, Key("best-location-rule-country-" + id), country->name,
                    [this, rowId] { spawn(_pickRuleCountry(rowId), "rule country pick"); }, false)
              : _pickerField(
                    std::nullopt, Key("best-location-rule-country-" + id),
                    tr("best_location_custom_pick_country"),
                    [this, rowId] { spawn(_pickRuleCountry(rowId), "rule country pick"); }, true);
  // Holds copies of the result and the entry, so a later tap lists the locations this card was
  // built from. Both forms of the exit field use it.
  auto pickExit = [this, rowId, result, entry] {
    spawn(_pickRuleExit(rowId, result, entry), "rule exit pick");
  };
  Widget exitField =
      exitResult ? _pickerField(exitResult->country.flag, Key("best-location-rule-exit-" + id),
                                _label(*exitResult), pickExit, false, _msText(*exitResult),
                                exitResult->rtt ? _latencyColor(exitResult->ms())
                                                : BestLocationColors::muted)
                 : _pickerField(std::nullopt, Key("best-location-rule-exit-" + id),
                                tr("best_location_custom_pick_exit"), pickExit, true);
  // One group per rule, so that its "Remove the rule" says which rule it removes.
  size_t number = 1;
  // Counts the position from 1: with ids 1, 3 and 4, the row with id 3 is rule 2.
  for (const auto& r : controller().customExitRows) {
    if (r.id == rowId) break;
    ++number;
  }
  std::string groupName = trArgs("best_location_custom_rule_n", {std::to_string(number)});
  // The country is added once known, so that a rule is announced by more than its number.
  if (country) groupName += ", " + country->name;
  return Semantics(
      {.role = SemanticsRole::group,
       .label = groupName,
       .child = bestLocationCard(
           {Row({Expanded(
                     Text(upperCase(tr("best_location_custom_country"), lang),
                          {.style = _t(11, BestLocationColors::muted, 1.2, FontWeight::bold)})),
                 remove}),
            countryField,
            Row({Icon(app_icons::arrowDown, {.size = 16, .color = BestLocationColors::muted}),
                 SizedBox(6, 0),
                 Text(upperCase(tr("best_location_custom_via"), lang),
                      {.style = _t(11, BestLocationColors::muted, 1.2, FontWeight::bold)})}),
            exitField},
           Key("best-location-rule-" + id))});
}

}  // namespace quelvo
