// The missing-exit warnings: the home card and the location split page's banner.
#include "localization/translations.h"
#include "widgets/notice_impression.h"
#include "widgets/semantics.h"
#include "widgets/split/split_exit_notices.h"
#include "widgets/split/split_exit_parts.h"

namespace quelvo {
namespace {

using namespace split_exit_parts;

}  // namespace

// Fills the shared warning card with the missing-exit texts and adds the width limit, the
// impression and the semantics group around it.
Widget SplitMissingExitCard(SplitMissingExitCardOptions o) {
  // The body is passed in both modes, as WarningCard leaves it out itself when compact. The open
  // button is 220 wide here instead of the default 180.
  Widget card = WarningCard({.key = Key("split-missing-card"),
                             .icon = app_icons::linkOff,
                             .title = tr("split_missing_title"),
                             .body = tr("split_missing_body"),
                             .compact = o.compact,
                             .onDismiss = o.onDismiss,
                             .openKey = Key("split-missing-card-open"),
                             .openLabel = tr("split_missing_button"),
                             .onOpen = o.onOpen,
                             .openWidth = 220});
  // The width limit is outermost, so the impression wraps the card at its final size, at most 420.
  // The key carries the entry service's id, which keeps the impressions of different entry
  // services apart. No identity is set, unlike in the banner below.
  return ConstrainedBox(
      {.maxWidth = kSplitExitCardMaxWidth,
       .child = NoticeImpression({.key = Key("split_missing_exit-" + o.entryServiceId),
                                  .reason = "split_missing_exit",
                                  .severity = "warning",
                                  .presentation = "banner",
                                  .serviceId = o.entryServiceId,
                                  .child = Semantics({.role = SemanticsRole::group,
                                                      .label = tr("split_missing_title"),
                                                      .child = card})})});
}

// The page's counterpart of the card: it has no close button and no width limit of its own, and
// its action is a flat text button.
Widget SplitMissingExitBanner(SplitMissingExitBannerOptions o) {
  // Align keeps the text button at its own width on the left, where the stretching column would
  // otherwise widen it. An empty `onChoose` leaves it in place but grey and inert.
  Widget banner = Container(
      {.key = Key("split-missing-banner"),
       .padding = EdgeInsets::all(14),
       .decoration = warningSurface(14),
       .child = Column({Row({Icon(app_icons::linkOff, {.size = 20, .color = kAmber}),
                             Expanded(Text(tr("split_missing_title"), {.style = titleStyle(14)}))},
                            {.spacing = 10}),
                        Text(tr("split_missing_body"), {.style = bodyStyle()}),
                        Align({.alignment = Alignment::centerLeft(),
                               .child = AccentTextButton(Key("split-missing-choose"),
                                                         tr("split_missing_button"), o.onChoose)})},
                       {.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 8})});
  // The count is not shown in the banner; it only travels as the identity, so 2 missing exits give
  // "2". The reason differs from the card's, so the two places are told apart in reports.
  return NoticeImpression({.key = Key("split_missing_exit_rules-" + o.entryServiceId),
                           .reason = "split_missing_exit_rules",
                           .severity = "warning",
                           .presentation = "banner",
                           .serviceId = o.entryServiceId,
                           .identity = std::to_string(o.count),
                           .child = banner});
}

}  // namespace quelvo
