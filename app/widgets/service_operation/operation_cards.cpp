/*
 * Draws a busy service as a card or as a one-line notice, and supplies the ticker, spinner,
 * support button and frame these views are built from. Each build derives the activity from the
 * service again, turns it into title, timing and accent, and wraps the result in the late notice.
 * The ticker repeats that build between data updates, while the episode counter tells the late
 * notice whether it still concerns the same operation.
 */
#include "widgets/service_operation/operation_cards.h"

#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/notice_card_head.h"
#include "widgets/service_operation/operation_widgets.h"
#include "widgets/split/split_exit_notices.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class OperationRowNoticeState;

// Private to this file, unlike the card's widget, so callers get it only through
// OperationRowNotice.
class OperationRowNoticeWidget
    : public StatefulOf<OperationRowNoticeWidget, OperationRowNoticeState> {
 public:
  OperationRowNoticeOptions o;
  std::string typeName() const override { return "OperationRowNotice"; }
};

// Left inset of the notice; the right one is 16.
constexpr double kOperationRowIndent = 64;

// Ticking and episode counting come from the base class, so only the drawing is here. An override
// of initState, dispose or didUpdateWidget would have to call the base, or the ticker or the count
// would stop working.
class OperationCardState : public OperationEpisodeState<OperationCardWidget> {
 public:
  Widget build(BuildContext& context) override {
    const auto& o = widget().o;
    const auto activity = vpnActivityOfShown(o.service);
    // No activity means no card and no late notice either, but the state stays mounted and its
    // ticker goes on, so a later build can show the card again.
    if (!activity) return SizedBox(0, 0);
    const Color accent = operationAccent(*activity);
    std::string title = tr(titleKey(*activity));
    // The place is added only when there is one, so the title never ends in a bare separator.
    if (const std::string place = splitExitPlaceName(context, o.service); !place.empty()) {
      title += " · " + place;
    }
    Widgets texts{NoticeCardTitle(title, Key("operation-card-title"))};
    if (const auto timing = timingLine(*activity)) {
      texts.push_back(SizedBox(0, 3));
      texts.push_back(Text(
          *timing, {.key = Key("operation-card-timing"),
                    .style = {.size = 13.0, .weight = FontWeight::semiBold, .color = accent}}));
    }
    // Compact drops just the detail text; title, timing and the support button stay.
    if (!o.compact) {
      texts.push_back(SizedBox(0, 4));
      texts.push_back(NoticeCardDetail(tr(detailKey(*activity)), Key("operation-card-detail")));
    }
    Widget top = NoticeCardHead({.badge = operationSpinnerBadge(36, accent),
                                 .texts = std::move(texts),
                                 .onDismiss = o.onDismiss,
                                 .dismissKey = Key("operation-card-dismiss")});
    Widgets column{top};
    // Both conditions are needed: an overdue activity that is not a provisioning gets no support
    // button here.
    if (activity->provisioning && activity->overdue) {
      column.push_back(SizedBox(0, 8));
      column.push_back(operationSupportButton(Key("operation-card-support"), o.service, *activity));
    }
    Widget card = operationCardFrame(std::move(column), *activity,
                                     {.key = Key("operation-card"),
                                      .padding = EdgeInsets::only(14, 12, 8, 12),
                                      .margin = EdgeInsets::symmetric(16, 0),
                                      .radius = 18});
    // The presentation name tells this view's late notice from the row's "inline" one. The wrapper
    // goes on last, around the finished card.
    return lateHomeNotice(*activity, std::move(card), "card");
  }
};

class OperationRowNoticeState : public OperationEpisodeState<OperationRowNoticeWidget> {
 public:
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    const auto activity = vpnActivityOfShown(o.service);
    if (!activity) return SizedBox(0, 0);
    const Color accent = operationAccent(*activity);
    const auto timing = timingLine(*activity);
    // Title and timing share one text, "title · timing". Without a timing the title ends in an
    // ellipsis instead.
    const std::string text =
        tr(titleKey(*activity)) + (timing ? " · " + *timing : std::string("…"));
    Widget row =
        Padding(EdgeInsets::only(kOperationRowIndent, 2, 16, 6),
                Row({Padding(EdgeInsets::only(0, 2, 0, 0), OperationSpinner(11, 1.6, accent)),
                     SizedBox(6, 0),
                     Expanded(Text(text, {.key = Key("operation-row-notice-text"),
                                          .style = {.size = 12.0, .color = accent},
                                          .maxLines = 3,
                                          .overflow = TextOverflow::ellipsis}))},
                    {.crossAxisAlignment = CrossAxisAlignment::start}),
                o.key);
    // The row takes the caller's key itself, while the late notice is wrapped around it.
    return lateHomeNotice(*activity, std::move(row), "inline");
  }
};

}  // namespace

// The periodic timer starts on construction and belongs to this object, so whatever rebuild
// captures must outlive the ticker. OperationTickedState ensures that by resetting the ticker in
// dispose.
OperationTicker::OperationTicker(std::function<void()> rebuild)
    : timer_(scheduler().periodic(std::chrono::duration_cast<Duration>(kOperationTick),
                                  std::move(rebuild))) {}

OperationTicker::~OperationTicker() = default;

// With episode 3, the same snapshot and the same operation episode give 3 again; a change in
// either gives 4. When the snapshot differs, the operations are not compared at all. The count
// never goes back, so a number is not reused within one view.
int nextOperationEpisode(int episode, const ActiveService& earlier, const ActiveService& later,
                         bool sameSnapshot) {
  return sameSnapshot && sameOperationEpisode(earlier, later) ? episode : episode + 1;
}

Widget OperationSpinner(double size, double stroke, Color color) {
  return SizedBox(size, size,
                  Spinner({.color = color,
                           .trackColor = color.withOpacity(0.18),
                           .thickness = stroke,
                           .size = size}));
}

// The spinner stays 20 wide whatever the diameter: a 36 badge leaves 8 around it, a 40 badge
// leaves 10. A diameter below 20 would not hold it.
Widget operationSpinnerBadge(double diameter, Color accent) {
  return Container({.width = diameter,
                    .height = diameter,
                    .decoration = BoxDecoration{.color = accent.withAlpha(0.2), .circle = true},
                    .alignment = Alignment::center(),
                    .child = OperationSpinner(20, 2.2, accent)});
}

// The press handler owns its service pointer and a copy of the activity, so support is asked about
// what was on screen when the button was built. The service must not be null, as the handler
// dereferences it.
Widget operationSupportButton(Key key, ActiveServicePtr service, const VpnActivity& activity) {
  return Center(TextButton(
      {.key = std::move(key),
       .label = tr("vpn_provisioning_contact_support"),
       .onPressed = [service = std::move(service), activity] { askSupport(*service, activity); },
       .foreground = operationAccent(activity),
       .height = 32,
       .textStyle = {.size = 13.0}}));
}

// Fill and border come from the same accent at 0.12 and 0.5, so the frame's colour follows the
// activity. The children stretch to the frame's width, which is why the support button centres
// itself.
Widget operationCardFrame(Widgets column, const VpnActivity& activity, OperationFrameLook look) {
  const Color accent = operationAccent(activity);
  return Center(Container(
      {.key = std::move(look.key),
       .maxWidth = kOperationCardMaxWidth,
       .padding = look.padding,
       .margin = look.margin,
       .decoration = BoxDecoration{.color = accent.withAlpha(0.12),
                                   .border = {1, accent.withAlpha(0.5)},
                                   .radius = BorderRadius::circular(look.radius)},
       .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})}));
}

// Defined here because the state class is visible only in this file; the header can promise no
// more than a StateBase.
std::unique_ptr<StateBase> OperationCardWidget::createState() const {
  return std::make_unique<OperationCardState>();
}

Widget OperationCard(OperationCardOptions options) {
  return widgetWithOptions<OperationCardWidget>(std::move(options));
}

Widget OperationRowNotice(OperationRowNoticeOptions options) {
  return widgetWithOptions<OperationRowNoticeWidget>(std::move(options));
}

}  // namespace quelvo
