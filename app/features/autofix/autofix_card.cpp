/*
 * Draws the fixer's offer and reports when it has been seen. The state remembers the account
 * revision it was created under, and both the impression's currency test and the shown callback
 * compare it with the revision of the moment. A card that outlives an account change therefore
 * reports nothing for the new account. The connectFailure option picks the title and the
 * impression's reason together.
 */
#include "features/autofix/autofix_card.h"

#include "features/autofix/autofix_colors.h"
#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "widgets/app_icons.h"
#include "widgets/buttons/gradient_pill_button.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/notice_card_head.h"
#include "widgets/notice_impression.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

namespace {

// The three tints are one red at different opacity: 0x24 is about 14 percent for the fill, 0x8C
// about 55 for the frame and 0x33 is 20 for the badge.
constexpr Color kAutofixCardFill = Color::argb(0x24F06B6B);
constexpr Color kAutofixCardFrame = Color::argb(0x8CF06B6B);
constexpr Color kAutofixCardBadge = Color::argb(0x33F06B6B);

Widget autofixCardFixButton(std::function<void()> onFix) {
  return GradientPillButton({.key = Key("autofix-card-fix"),
                             .label = tr("autofix_card_button"),
                             .onTap = std::move(onFix),
                             .minWidth = 160,
                             .horizontalPadding = 22,
                             .start = kAutofixAccentStart,
                             .end = kAutofixAccent});
}

class AutofixCardState : public State<AutofixCardWidget> {
 public:
  // Read once, when the state is created. Read in build, it would follow the account, and the
  // comparison below could not notice a change between two builds.
  void initState() override { revision_ = MyAPI::accountRevision().value(); }

  Widget build(BuildContext&) override {
    const AutofixCardOptions& o = widget().o;
    // Copied to a local so that the lambda holds a number and not this state, which may be gone by
    // the time it is called.
    const int64_t revision = revision_;
    const auto current = [revision] { return MyAPI::accountRevision().value() == revision; };
    Widgets texts{NoticeCardTitle(
        tr(o.connectFailure ? "autofix_card_title_connect" : "autofix_card_title_traffic"),
        Key("autofix-card-title"))};
    // The compact card drops the subtitle; it also centres the head and narrows the gap above the
    // button from 14 to 10.
    if (!o.compact) {
      texts.push_back(SizedBox(0, 4));
      texts.push_back(NoticeCardDetail(tr("autofix_card_subtitle"), Key("autofix-card-subtitle")));
    }
    Widget badge = IconMark(36, BoxDecoration{.color = kAutofixCardBadge, .circle = true},
                            Icon(app_icons::noNetwork, {.size = 20, .color = kAutofixFailure}));
    Widget top = NoticeCardHead(
        {.badge = std::move(badge),
         .texts = std::move(texts),
         .onDismiss = o.onDismiss,
         .dismissKey = Key("autofix-card-dismiss"),
         .crossAxisAlignment = o.compact ? CrossAxisAlignment::center : CrossAxisAlignment::start});
    // The outer Center keeps the card in the middle where the screen is wider than its maximum
    // width. The column stretches its children, so the button has a Center of its own to keep its
    // natural width.
    Widget card =
        Center(Container({.key = Key("autofix-card"),
                          .maxWidth = kAutofixCardMaxWidth,
                          .padding = EdgeInsets::only(14, 12, 8, 14),
                          .margin = EdgeInsets::symmetric(16, 0),
                          .decoration = BoxDecoration{.color = kAutofixCardFill,
                                                      .border = {1, kAutofixCardFrame},
                                                      .radius = BorderRadius::circular(18)},
                          .child = Column({top, SizedBox(0, o.compact ? 10 : 14),
                                           Center(autofixCardFixButton(o.onFix))},
                                          {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})}));
    // Copied for the same reason as the revision: the callback must not depend on the options
    // still being there.
    const auto onShown = o.onShown;
    // The reason has to stay in step with the title chosen above, as both describe the same
    // failure.
    return NoticeImpression(
        {.reason = o.connectFailure ? "vpn_connect_failed" : "vpn_no_traffic",
         .severity = "error",
         .presentation = "banner",
         .screen = "HomePage",
         .stillCurrent = [current]() -> std::optional<bool> { return current(); },
         .onShown =
             [current, onShown] {
               // The account is compared again at the moment of showing, not at build time. A card
               // without an onShown callback is allowed.
               if (onShown && current()) onShown();
             },
         .child = std::move(card)});
  }

 private:
  int64_t revision_ = 0;
};

}  // namespace

std::unique_ptr<StateBase> AutofixCardWidget::createState() const {
  return std::make_unique<AutofixCardState>();
}

Widget AutofixCard(AutofixCardOptions options) {
  return widgetWithOptions<AutofixCardWidget>(std::move(options));
}

}  // namespace quelvo
