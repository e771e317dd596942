#include "features/nopay/home/nopay_trial_card.h"

#include <utility>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "features/nopay/flow_bc/nopay_check_chip.h"
#include "features/nopay/home/nopay_home_elements.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/ui/nopay_tr.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

std::vector<NopayChip> cardPendingChips(const NopayHomeView& v) {
  std::vector<NopayChip> out;
  for (const NopayChip& c : v.chips) out.push_back({.category = c.category});
  return out;
}

std::string cardRunningTitle(const NopayHomeView& v, const std::string& t) {
  return npTr(v.signedIn ? "signed_title" : "card_free_left", {{"time", t}});
}

NopayCardContent cardRunning(const NopayHomeView& v, bool compact, bool tv, const std::string& t) {
  const std::string keep = nopayKeepLabel(v, tv);
  if (v.switchingTo) {
    return {.accent = nopay_palette::blue,
            .icon = app_icons::timer,
            .busy = true,
            .title = cardRunningTitle(v, t),
            .status = npTr("status_switching"),
            .fromCountry = v.exitPlace.countryName,
            .toCountry = v.switchingTo->countryName,
            .chips = cardPendingChips(v),
            .cta = keep};
  }
  if (v.remainingSeconds && *v.remainingSeconds <= 120) {
    return {.accent = nopay_palette::orange,
            .icon = app_icons::timer,
            .title = npTr("card_free_left", {{"time", t}}),
            .status = npTr("status_soon"),
            .detail = npTr("detail_soon"),
            .chips = nopayOrderedChips(v.chips),
            .cta = keep};
  }
  if (const NopayChip* failed = v.firstFailed()) {
    const std::string category = npCheckName(failed->category, v.directCountryName);
    return {.accent = nopay_palette::blue,
            .icon = app_icons::timer,
            .title = cardRunningTitle(v, t),
            .status = npTr("status_check_failed", {{"category", category}}),
            .statusColor = nopay_palette::red,
            .detail = npTr("detail_check_failed",
                           {{"category", category}, {"country", v.exitPlace.countryName}}),
            .detailLink = v.switchesUnlimited || v.switchesLeft > 0,
            .chips = nopayOrderedChips(v.chips),
            .cta = keep};
  }
  if (compact && !v.chips.empty()) {
    const int total = static_cast<int>(v.chips.size());
    const bool pending = v.chipsDone() < total;
    return {.accent = nopay_palette::blue,
            .icon = app_icons::timer,
            .title = cardRunningTitle(v, t),
            .status = pending ? npTr("compact_checking", {{"done", std::to_string(v.chipsDone())},
                                                          {"total", std::to_string(total)}})
                              : npTr("compact_ok", {{"done", std::to_string(v.chipsOk())},
                                                    {"total", std::to_string(total)}}),
            .statusColor = pending ? nopay_palette::blue : nopay_palette::green,
            .cta = keep};
  }
  if (v.signedIn) {
    return {.accent = nopay_palette::blue,
            .icon = app_icons::timer,
            .title = cardRunningTitle(v, t),
            .status = npTr(v.bonusGranted ? "signed_status" : "status_works"),
            .statusColor = nopay_palette::green,
            .detail = npTr("signed_detail"),
            .chips = nopayOrderedChips(v.chips),
            .cta = keep};
  }
  const char* status = !v.isPair()   ? "status_works"
                       : v.entryHome ? "status_pair"
                                     : "status_pair_near";
  return {.accent = nopay_palette::blue,
          .icon = app_icons::timer,
          .title = cardRunningTitle(v, t),
          .status = npTr(status),
          .statusColor = nopay_palette::green,
          .detail = npTr("detail_bonus_hint"),
          .chips = nopayOrderedChips(v.chips),
          .cta = keep};
}

NopayCardContent cardOffer(const NopayHomeView& v) {
  const std::string minutes = std::to_string(v.minutes);
  if (v.permissionDenied) {
    return {.accent = nopay_palette::orange,
            .icon = app_icons::shield,
            .title = npTr("perm_card_title"),
            .status = npTr("perm_card_status"),
            .statusColor = nopay_palette::orange,
            .detail = npTr("perm_card_detail"),
            .detailLink = true,
            .cta = npTr("perm_allow"),
            .linkLabel = npTr("perm_open_settings")};
  }
  if (!v.sysextIssue) {
    return {
        .accent = nopay_palette::blue,
        .icon = app_icons::bolt,
        .title = npTr("start_button"),
        .detail = trPlural(v.signedIn ? "nopay.a.start_caption_signed_in" : "nopay.a.start_caption",
                           double(v.minutes), {{"minutes", minutes}}),
        .cta = npTr("cta_try")};
  }
  if (*v.sysextIssue == "sysext_approval") {
    return {.accent = nopay_palette::orange,
            .icon = app_icons::cardExtension,
            .title = npTr("sysext_approval_title"),
            .detail = npTr("sysext_approval_text"),
            .detailLink = true,
            .cta = npTr("sysext_retry"),
            .linkLabel = npTr("sysext_open_settings")};
  }
  return {.accent = nopay_palette::orange,
          .icon = app_icons::cardExtension,
          .title = npTr("sysext_location_title"),
          .detail = npTr("sysext_location_text"),
          .cta = npTr("sysext_retry")};
}

NopayCardContent cardPicking(const NopayHomeView& v) {
  const NopayPickView& p = v.pick;
  if (!p.pair) {
    std::optional<std::string> status;
    if (!p.probes.empty()) {
      status = npTr("card_pick_status", {{"done", std::to_string(p.checked())},
                                         {"total", std::to_string(p.probes.size())}});
    }
    return {.accent = nopay_palette::blue,
            .icon = app_icons::bolt,
            .busy = true,
            .title = npTr("card_pick_title"),
            .status = status,
            .statusColor = nopay_palette::blue,
            .detail = npTr("card_pick_detail"),
            .chips = cardPendingChips(v)};
  }
  std::optional<std::string> status;
  if (p.entryPlace) {
    status = p.entryMs > 0 ? npTr("place_ms", {{"place", p.entryPlace->label()},
                                               {"ms", std::to_string(p.entryMs)}})
                           : p.entryPlace->label();
  }
  return {.accent = nopay_palette::blue,
          .icon = app_icons::bolt,
          .busy = true,
          .title = npTr(v.entryHome ? "card_pair_title" : "card_pair_title_near"),
          .status = status,
          .statusColor = nopay_palette::green,
          .detail = npTr("card_pair_detail"),
          .chips = cardPendingChips(v)};
}

NopayCardContent cardReturnWindow(const NopayHomeView& v, bool tv) {
  std::optional<std::string> status;
  if (v.usedSeconds) status = npTr("return_status", {{"used", npDuration(*v.usedSeconds)}});
  std::string detail;
  if (v.prices) detail = npPrice(v.isPair() ? v.prices->keepPair() : v.prices->keepOne());
  if (v.bonusAvailable && !v.signedIn) {
    detail += (detail.empty() ? "" : ". ") + npTr("return_bonus");
  }
  return {.accent = nopay_palette::blue,
          .icon = app_icons::history,
          .title = npTr("return_title", {{"place", v.exitPlace.label()}}),
          .status = status,
          .detail = detail,
          .cta = nopayKeepLabel(v, tv)};
}

}  // namespace

std::vector<NopayChip> nopayOrderedChips(const std::vector<NopayChip>& chips) {
  std::vector<NopayChip> out;
  for (const NopayChip& c : chips) {
    if (c.state == NopayChipState::failed) out.push_back(c);
  }
  for (const NopayChip& c : chips) {
    if (c.state != NopayChipState::failed) out.push_back(c);
  }
  return out;
}

std::string nopayKeepLabel(const NopayHomeView& view, bool tv) {
  return npTr(tv && !view.signedIn ? "tv_keep" : "cta_keep");
}

NopayCardContent nopayCardContent(const NopayHomeView& v, bool compact, bool tv) {
  // Flows B and C say their own stages first; where they have nothing, flow A's table holds.
  if (std::optional<NopayCardContent> bc = nopayBcCardContent(v, compact)) return std::move(*bc);
  const std::string t = npCountdown(v.remainingSeconds.value_or(0));
  switch (v.stage) {
    case NopayHomeStage::hidden:
    case NopayHomeStage::offer:
      return cardOffer(v);
    case NopayHomeStage::picking:
      return cardPicking(v);
    case NopayHomeStage::running:
      return cardRunning(v, compact, tv, t);
    case NopayHomeStage::vpnOff:
      return {.accent = nopay_palette::blue,
              .icon = Icons::powerSettings,
              .title = npTr("vpn_off_title", {{"time", t}}),
              .status = npTr("vpn_off_status"),
              .statusColor = nopay_palette::blue,
              .cta = npTr("cta_turn_on")};
    case NopayHomeStage::failed: {
      const char* detail = !v.pairTried  ? "failed_detail_single"
                           : v.entryHome ? "failed_detail_pair"
                                         : "failed_detail_pair_near";
      return {
          .accent = nopay_palette::red,
          .icon = app_icons::cardTetheringError,
          .title = npTr("failed_title"),
          .detail = trPlural(std::string("nopay.a.") + detail, static_cast<double>(v.singlesTried),
                             {{"n", std::to_string(v.singlesTried)}}),
          .cta = npTr("cta_retry")};
    }
    case NopayHomeStage::offline:
      return {.accent = nopay_palette::blue,
              .icon = app_icons::noWifi,
              .title = npTr("offline_title"),
              .detail = npTr("offline_detail"),
              .cta = npTr("cta_repeat")};
    case NopayHomeStage::apiDown:
      return {.accent = nopay_palette::blue,
              .icon = app_icons::cloudOff,
              .title = npTr("api_title"),
              .detail = npTr("api_detail"),
              .cta = npTr("cta_repeat")};
    case NopayHomeStage::returnWindow:
      return cardReturnWindow(v, tv);
  }
  return cardOffer(v);
}

namespace {

Widget cardDetailPart(const NopayCardContent& c, const std::function<void()>& onLink) {
  const TextStyle muted{.size = 13.0, .color = Colors::white.withOpacity(0.75)};
  if (c.fromCountry) {
    return Row({Flexible(Text(*c.fromCountry, {.style = muted, .maxLines = 1})),
                Padding(EdgeInsets::symmetric(6, 0),
                        Icon(Icons::arrowForward, {.size = 14, .color = Colors::white})),
                Flexible(Text(c.toCountry.value_or(""), {.style = muted, .maxLines = 1}))});
  }
  if (c.detailLink) {
    std::string text = c.detail.value_or("");
    if (!text.empty()) text += " ";
    const std::string link = c.linkLabel.value_or(npTr("change_country_link"));
    return GestureDetector(
        {.key = Key("nopay-change-country-link"),
         .onTap = onLink,
         .mouseCursor = "pointer",
         .label = link,
         .child = RichText({TextSpan{.text = text, .style = muted},
                            TextSpan{.text = link + " \u203a",
                                     .style = {.size = 13.0, .color = nopay_palette::paleBlue}}},
                           {.maxLines = 3})});
  }
  return Text(c.detail.value_or(""), {.style = muted, .maxLines = 3});
}

}  // namespace

Widget NopayTrialCard(NopayTrialCardOptions o) {
  // TV mode comes from the platform's media; the card reads it through its context.
  return Builder([o = std::move(o)](BuildContext& context) -> Widget {
    const bool tv = mediaOf(context).tvMode;
    const NopayHomeView& v = o.view;
    const NopayCardContent c = nopayCardContent(v, o.compact, tv);
    const bool quiet = v.stage == NopayHomeStage::running || v.stage == NopayHomeStage::picking;
    const bool showDetail = (!o.compact || !quiet) && (c.detail || c.fromCountry);
    Widget icon = c.busy ? Spinner({.color = Colors::white, .thickness = 2, .size = 20})
                         : Icon(c.icon, {.size = 22, .color = Colors::white});
    Widgets text{Text(
        c.title, {.style = {.size = 16.0, .weight = FontWeight::semiBold, .color = Colors::white},
                  .maxLines = 2,
                  .overflow = TextOverflow::ellipsis})};
    if (c.status) {
      text.push_back(SizedBox(0, 2));
      text.push_back(
          Text(*c.status, {.style = {.size = 13.0, .color = c.statusColor.value_or(c.accent)},
                           .maxLines = 1,
                           .overflow = TextOverflow::ellipsis}));
    }
    if (showDetail) {
      text.push_back(SizedBox(0, 4));
      text.push_back(cardDetailPart(c, o.onChangeCountry));
    }
    Widgets rows{
        Row({IconMark(40, BoxDecoration{.color = c.accent, .circle = true}, icon), SizedBox(12, 0),
             Expanded(Column(text, {.crossAxisAlignment = CrossAxisAlignment::start,
                                    .mainAxisSize = MainAxisSize::min}))})};
    if (!o.compact && !c.chips.empty()) {
      Widgets chips;
      for (const NopayChip& chip : c.chips) {
        chips.push_back(NopayCheckChip({.chip = chip, .country = v.directCountryName}));
      }
      rows.push_back(SizedBox(0, 10));
      rows.push_back(Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6}));
    }
    if (c.cta) {
      rows.push_back(SizedBox(0, 12));
      rows.push_back(Center(NopayPillButton({.label = *c.cta, .onTap = o.onCta, .autofocus = tv})));
    }
    Widget card = Container(
        {.key = Key("nopay-trial-card"),
         .maxWidth = 420,
         .padding = EdgeInsets::all(14),
         .decoration = BoxDecoration{.color = c.accent.withOpacity(0.14),
                                     .border = {.width = 1, .color = c.accent.withOpacity(0.6)},
                                     .radius = BorderRadius::circular(18)},
         .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                .mainAxisSize = MainAxisSize::min})});
    // Not merged into one node: its texts read in turn and its button stays a control.
    if (o.compact && v.firstFailed() && o.onCardTap) {
      card = tv ? MakeTvFocusRing(GestureDetector({.onTap = o.onCardTap, .child = card}), 18)
                : GestureDetector({.onTap = o.onCardTap, .mouseCursor = "pointer", .child = card});
    }
    return Center(card);
  });
}

}  // namespace quelvo
