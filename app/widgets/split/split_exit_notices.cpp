/*
 * Finds the services whose split exit is down and draws the warnings about them as a card, a
 * strip, a row notice and a rules banner. downSplitExits picks the exits and splitExitService
 * finds the service that carries their traffic instead. Card, strip and banner build inside a
 * Builder, because place names depend on the locale read from the context. Each of those three
 * draws an empty widget for an empty list and passes its exits to perExitImpressions.
 */
#include "widgets/split/split_exit_notices.h"

#include "localization/catalog_names.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "widgets/builders.h"
#include "widgets/inherited.h"
#include "widgets/notice_impression.h"
#include "widgets/semantics.h"
#include "widgets/split/split_exit_parts.h"

namespace quelvo {
namespace {

using namespace split_exit_parts;

constexpr const char* kDownReason = "split_exit_unavailable";

std::string joinedPlaces(BuildContext& context, const ActiveServiceList& exits) {
  std::string out;
  for (const auto& exit : exits) {
    if (!out.empty()) out += ", ";
    out += splitExitPlaceName(context, exit);
  }
  return out;
}

// The place the down exit's traffic leaves through now.
std::string bypassPlace(BuildContext& context, const ActiveServiceList& services,
                        const ActiveServicePtr& exit) {
  // Blank when the exit is null or has no splitExit. The via id is looked up in the full service
  // list, and an id not found there also gives a blank name, because splitExitPlaceNameIn accepts
  // null.
  if (!exit || !exit->splitExit) return "";
  return splitExitPlaceName(context, splitExitService(services, exit->splitExit->via));
}

// One exit gets the singular title; several are joined into one argument, such as "Paris, Oslo".
// Callers return early on an empty list, which would otherwise take the plural title with no
// names.
std::string downTitle(BuildContext& context, const ActiveServiceList& exits) {
  if (exits.size() == 1)
    return trArgs("split_exit_card_title", {splitExitPlaceName(context, exits.front())});
  return trArgs("split_exit_card_title_many", {joinedPlaces(context, exits)});
}

Widget capped(Widget child) {
  return ConstrainedBox({.maxWidth = kSplitExitCardMaxWidth, .child = child});
}

}  // namespace

// Keeps the input's order and skips null entries, guest access and corporate services. Whatever is
// returned is therefore non-null with splitExit set, which the card relies on when it reads the
// first exit.
ActiveServiceList downSplitExits(const ActiveServiceList& services) {
  ActiveServiceList out;
  for (const auto& s : services) {
    if (s && s->access != "guest" && !s->isCorporate() && s->splitExit) out.push_back(s);
  }
  return out;
}

// A linear search that returns the first match, or null when no service has the id.
ActiveServicePtr splitExitService(const ActiveServiceList& services, std::string_view id) {
  for (const auto& s : services) {
    if (s && s->id == id) return s;
  }
  return nullptr;
}

std::string splitExitPlaceNameIn(std::string_view language, const ActiveServicePtr& service) {
  if (!service) return "";
  CatalogNameEntries names;
  for (const auto& n : service->cityNames) names.emplace_back(n.lang, n.name);
  // An empty translated name is treated like a missing one, so the service's plain location is
  // used in both cases.
  if (auto city = localizedCatalogName(names, language); city && !city->empty()) return *city;
  return service->location;
}

std::string splitExitPlaceName(BuildContext& context, const ActiveServicePtr& service) {
  return splitExitPlaceNameIn(canonicalLanguageCode(localeOf(context).locale), service);
}

Widget SplitExitDownCard(SplitExitDownCardOptions o) {
  // The closure owns the options, because it can run again on a later rebuild, after the caller's
  // copy is gone. For the same reason it reads them and moves nothing out of them.
  return Builder([o = std::move(o)](BuildContext& context) -> Widget {
    if (o.exits.empty()) return Widget();
    std::optional<std::string> body;
    if (!o.compact) {
      const auto& first = o.exits.front();
      // The title lists every exit but the body describes only the first: with exits A and B it
      // names the place A's traffic goes through now. The first entry must not be null. In compact
      // form the body stays unset.
      const bool others = first->splitExit && first->splitExit->othersExit;
      body = trArgs(others ? "split_exit_card_others" : "split_exit_card_rules",
                    {bypassPlace(context, o.services, first)});
    }
    Widget card = WarningCard({.key = Key("split-exit-card"),
                               .icon = app_icons::altRoute,
                               .title = downTitle(context, o.exits),
                               .body = std::move(body),
                               .compact = o.compact,
                               .onDismiss = o.onDismiss,
                               .openKey = Key("split-exit-card-open"),
                               .openLabel = tr("split_exit_card_button"),
                               .onOpen = o.onOpen,
                               .openWidth = 180});
    return capped(perExitImpressions(card, kDownReason, o.exits));
  });
}

// A one-line form of the card with the same title and reason. The whole strip opens on a tap,
// while the close button has its own handler for dismissing.
Widget SplitExitStrip(SplitExitStripOptions o) {
  return Builder([o = std::move(o)](BuildContext& context) -> Widget {
    if (o.exits.empty()) return Widget();
    Widget row =
        Row({Icon(app_icons::altRoute, {.size = 18, .color = kAmber}),
             Expanded(Text(downTitle(context, o.exits), {.style = bodyStyle(13, Colors::white),
                                                         .maxLines = 1,
                                                         .overflow = TextOverflow::ellipsis})),
             Text(tr("split_exit_card_button"),
                  {.style = {.size = 13, .weight = FontWeight::semiBold, .color = kAmberText},
                   .maxLines = 1}),
             CloseButton(o.onDismiss, 28)},
            {.spacing = 8});
    Widget strip = GestureDetector(
        {.key = Key("split-exit-strip"),
         .onTap = o.onOpen,
         .child = Container({.padding = EdgeInsets{.left = 12, .top = 4, .right = 4, .bottom = 4},
                             .decoration = warningSurface(12),
                             .child = row})});
    return capped(perExitImpressions(strip, kDownReason, o.exits));
  });
}

// Needs no Builder, as the caller passes a place name that is already resolved.
Widget SplitExitRowNotice(std::string placeName, std::string serviceId) {
  // The row aligns to the top, so the padding of 5 lowers the dot towards the middle of the first
  // text line; it stays there when the text wraps to three lines.
  Widget line = Row(
      {Padding(EdgeInsets::only(0, 5, 0, 0),
               Container({.width = 6,
                          .height = 6,
                          .decoration = BoxDecoration{.color = kAmber, .circle = true}})),
       Expanded(Text(trArgs("split_exit_row", {placeName}), {.style = bodyStyle(12, kAmberText),
                                                             .maxLines = 3,
                                                             .overflow = TextOverflow::ellipsis}))},
      {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 6});
  return NoticeImpression({.key = Key("split-exit-row-notice"),
                           .reason = "split_exit_unavailable_row",
                           .severity = "warning",
                           .presentation = "inline",
                           .serviceId = serviceId,
                           .identity = placeName,
                           .child = Padding(EdgeInsets::only(0, 4, 0, 0), line)});
}

Widget SplitExitRulesBanner(SplitExitRulesBannerOptions o) {
  return Builder([o = std::move(o)](BuildContext& context) -> Widget {
    if (o.exits.empty()) return Widget();
    Widgets lines;
    for (const auto& exit : o.exits) {
      // Null entries are skipped here because exit->id is read below for the button's key.
      if (!exit) continue;
      std::function<void()> open;
      // The handler and the exit are captured by value, so the button still works after this loop
      // and build have ended. Without onOpen the function stays empty.
      if (o.onOpen) open = [on = o.onOpen, exit] { on(exit); };
      // One group per exit, so that its "Fix the exit" says which exit it fixes.
      const std::string place = splitExitPlaceName(context, exit);
      // The exit's id in the button key keeps the keys apart when several exits are listed. Each
      // line names its own bypass place, unlike the card, which describes only the first exit.
      lines.push_back(Semantics(
          {.role = SemanticsRole::group,
           .label = place,
           .child =
               Row({Icon(app_icons::warningAmber, {.size = 20, .color = kAmber}),
                    Expanded(Column({Text(trArgs("split_exit_rules_banner",
                                                 {place, bypassPlace(context, o.services, exit)}),
                                          {.style = bodyStyle(13, Colors::white)}),
                                     AccentTextButton(Key("split-exit-rules-open-" + exit->id),
                                                      tr("split_exit_card_button"), open)},
                                    {.crossAxisAlignment = CrossAxisAlignment::start,
                                     .mainAxisSize = MainAxisSize::min}))},
                   {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10})}));
    }
    Widget banner = Container(
        {.key = Key("split-exit-rules-banner"),
         .padding = EdgeInsets::all(14),
         .decoration = warningSurface(14),
         .child = Column(std::move(lines), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 10})});
    return perExitImpressions(banner, "split_exit_unavailable_rules", o.exits);
  });
}

}  // namespace quelvo
