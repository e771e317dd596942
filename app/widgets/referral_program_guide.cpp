/*
 * Turns a referral summary into an ordered list of styled text lines and shows them in a card that
 * opens and closes. The text is made by a free function that knows nothing of the widget, while
 * the state holds just the open flag and maps each line's look to a style. Lines are computed anew
 * on every build of an open card, so a new summary shows up without any cached copy to refresh.
 */
#include "widgets/referral_program_guide.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "localization/translations.h"
#include "widgets/app_colors.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// Declared ahead because the widget names its state as a template argument before the state class
// is defined.
class ReferralProgramGuideState;

struct ReferralProgramGuideWidget
    : public StatefulOf<ReferralProgramGuideWidget, ReferralProgramGuideState> {
  ReferralSummary summary;
  std::string typeName() const override { return "ReferralProgramGuide"; }
};

class ReferralProgramGuideState : public quelvo::State<ReferralProgramGuideWidget> {
 public:
  // The header is always the first row; the guide lines are appended only while open. The tap
  // handler and the semantics press both go through _toggle, and the visible texts are excluded
  // from semantics so that the title is not announced twice.
  Widget build(BuildContext&) override {
    const std::string title = tr("referral_guide_title");
    Widgets rows{Semantics(
        {.key = Key("referral-guide-header"),
         .role = SemanticsRole::button,
         .label = title,
         .expanded = _open,
         .onPress = [this] { _toggle(); },
         .child = GestureDetector(
             {.onTap = [this] { _toggle(); },
              .child = ExcludeSemantics(
                  Row({Expanded(
                           Column({Text(title, {.style = {.size = 15.0,
                                                          .weight = FontWeight::bold,
                                                          .color = app_colors::sheetText}}),
                                   SizedBox(0, 2),
                                   Text(tr("referral_guide_subtitle"),
                                        {.style = {.size = 12.0, .color = app_colors::mutedSoft}})},
                                  {.crossAxisAlignment = CrossAxisAlignment::start,
                                   .mainAxisSize = MainAxisSize::min})),
                       Icon(_open ? Icons::expandLess : Icons::expandMore,
                            {.size = 22.0, .color = app_colors::mutedSoft})}))})})};
    if (_open) {
      // Each line brings its own 8 gap before it, so a collapsed card has no trailing space. A
      // body line keeps the default style; level changes only the weight and current only the
      // colour.
      for (const auto& line : referralGuideLines(widget().summary)) {
        rows.push_back(SizedBox(0, 8));
        TextStyle style{.size = 13.0, .color = app_colors::sheetText};
        if (line.look == ReferralGuideLine::Look::level) style.weight = FontWeight::bold;
        if (line.look == ReferralGuideLine::Look::current) style.color = app_colors::violet;
        rows.push_back(Text(line.text, {.style = style}));
      }
    }
    return Container({.padding = EdgeInsets::all(14),
                      .decoration = BoxDecoration{.color = app_colors::sheetCard,
                                                  .border = {1, app_colors::sheetBorder},
                                                  .radius = BorderRadius::circular(14)},
                      .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min})});
  }

 private:
  // The flag must change inside setState, or the card would keep its old rows until something else
  // rebuilt it.
  void _toggle() {
    setState([this] { _open = !_open; });
  }
  // Lives in the state and not in the widget, so it survives a rebuild with a new summary.
  bool _open = false;
};

}  // namespace

// Two tiers, one of them current, and no first payment rate give 10 lines: invite, count and
// levels, two per tier, one marker, then rate and money. A positive first payment rate adds one
// more.
std::vector<ReferralGuideLine> referralGuideLines(const ReferralSummary& s) {
  using Look = ReferralGuideLine::Look;
  // This flag switches several texts together: the extra first payment line, the "_repeat"
  // variants of the tier texts and the v2 rate text. They must change as a set, or the guide would
  // mix two schemes.
  const bool first = s.firstPaymentRateBps > 0;
  const std::string repeat = first ? "_repeat" : "";
  std::vector<ReferralGuideLine> out{{tr("referral_guide_invite")}, {tr("referral_guide_count")}};
  if (first) {
    out.push_back(
        {tr("referral_guide_first", {{"rate", referral_json::percent(s.firstPaymentRateBps)}})});
  }
  out.push_back({tr("referral_guide_levels")});
  // The summary is const, so a copy is sorted. Tiers with equal minCount keep the order they came
  // in.
  std::vector<ReferralTier> tiers = s.tiers;
  std::stable_sort(tiers.begin(), tiers.end(), [](const ReferralTier& a, const ReferralTier& b) {
    return a.minCount < b.minCount;
  });
  for (const auto& tier : tiers) {
    out.push_back(
        {tr("referral_tier_badge", {{"level", std::to_string(tier.level)}}), Look::level});
    const TrNamedArgs args{{"count", std::to_string(tier.minCount)},
                           {"rate", referral_json::percent(tier.rateBps)}};
    // A tier from 0 needs no threshold and takes the start text; the others choose a plural form
    // by their count. With a first payment rate, a tier from 5 uses
    // "referral_guide_threshold_repeat" with count 5.
    out.push_back({tier.minCount == 0 ? tr(std::string("referral_guide_start") + repeat, args)
                                      : trPlural(std::string("referral_guide_threshold") + repeat,
                                                 static_cast<double>(tier.minCount), args)});
    // Matched by level and not by position, so sorting does not matter. If no tier has the user's
    // level, no marker appears.
    if (tier.level == s.tier) out.push_back({tr("referral_guide_current"), Look::current});
  }
  out.push_back({tr(first ? "referral_guide_rate_v2" : "referral_guide_rate")});
  // The plural form follows the hold days, not the amount. The minimum has two decimals whatever
  // its value, so 10 reads "10.00 USD".
  out.push_back({trPlural("referral_guide_money", static_cast<double>(s.holdDays),
                          {{"days", std::to_string(s.holdDays)},
                           {"minimum", fmt::format("{:.2f} USD", s.minPayout)}})});
  return out;
}

Widget ReferralProgramGuide(const ReferralSummary& summary, Key key) {
  auto w = std::make_shared<ReferralProgramGuideWidget>();
  w->key = std::move(key);
  w->summary = summary;
  return w;
}

}  // namespace quelvo
