// The missing-exit warnings: the home card and the location split page's banner.
#include "localization/translations.h"
#include "widgets/notice_impression.h"
#include "widgets/split/split_exit_notices.h"
#include "widgets/split/split_exit_parts.h"

namespace quelvo {
namespace {

using namespace split_exit_parts;

}  // namespace

Widget SplitMissingExitCard(SplitMissingExitCardOptions o) {
  Widgets texts{
      Text(tr("split_missing_title"), {.style = titleStyle(),
                                       .maxLines = 2,
                                       .overflow = TextOverflow::ellipsis,
                                       .align = o.compact ? TextAlign::center : TextAlign::start})};
  if (!o.compact) {
    texts.push_back(
        Text(tr("split_missing_body"),
             {.style = bodyStyle(), .maxLines = 3, .overflow = TextOverflow::ellipsis}));
  }
  Widget head =
      Row({RoundIcon(kLinkOffIcon),
           Expanded(Column(std::move(texts),
                           {.crossAxisAlignment =
                                o.compact ? CrossAxisAlignment::center : CrossAxisAlignment::start,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 4})),
           CloseButton(o.onDismiss, 32)},
          {.mainAxisAlignment = o.compact ? MainAxisAlignment::center : MainAxisAlignment::start,
           .crossAxisAlignment = o.compact ? CrossAxisAlignment::center : CrossAxisAlignment::start,
           .spacing = 12});
  Widget open = SizedBox({.width = 220,
                          .child = PillButton(Key("split-missing-card-open"),
                                              tr("split_missing_button"), o.onOpen, true, 44)});
  Widget card = Container(
      {.key = Key("split-missing-card"),
       .padding = EdgeInsets::all(o.compact ? 12 : 16),
       .decoration = warningSurface(),
       .child = Column({head, Center(open)}, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = o.compact ? 8.0 : 14.0})});
  return ConstrainedBox(
      {.maxWidth = kSplitExitCardMaxWidth,
       .child = NoticeImpression({.key = Key("split_missing_exit-" + o.entryServiceId),
                                  .reason = "split_missing_exit",
                                  .severity = "warning",
                                  .presentation = "banner",
                                  .serviceId = o.entryServiceId,
                                  .child = card})});
}

Widget SplitMissingExitBanner(SplitMissingExitBannerOptions o) {
  Widget banner = Container(
      {.key = Key("split-missing-banner"),
       .padding = EdgeInsets::all(14),
       .decoration = warningSurface(14),
       .child = Column({Row({Icon(kLinkOffIcon, {.size = 20, .color = kAmber}),
                             Expanded(Text(tr("split_missing_title"), {.style = titleStyle(14)}))},
                            {.spacing = 10}),
                        Text(tr("split_missing_body"), {.style = bodyStyle()}),
                        Align({.alignment = Alignment::centerLeft(),
                               .child = AccentTextButton(Key("split-missing-choose"),
                                                         tr("split_missing_button"), o.onChoose)})},
                       {.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 8})});
  return NoticeImpression({.key = Key("split_missing_exit_rules-" + o.entryServiceId),
                           .reason = "split_missing_exit_rules",
                           .severity = "warning",
                           .presentation = "banner",
                           .serviceId = o.entryServiceId,
                           .identity = std::to_string(o.count),
                           .child = banner});
}

}  // namespace quelvo
