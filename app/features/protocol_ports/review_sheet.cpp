/*
 * Shows the pending port changes and applies them on confirmation. showReviewSheet moves the
 * changes and the apply callback into the widget, and the state draws one row per change.
 * Confirming runs _apply(), which closes the sheet with the new ports state on success or keeps it
 * open with an error notice on failure. busy_ and failure_ are the only state; both change inside
 * setState so that build() redraws the buttons and the notice.
 */
#include <string>

#include "features/protocol_ports/port_edit_sheet.h"
#include "features/protocol_ports/protocol_ports_elements.h"
#include "features/protocol_ports/protocol_ports_strings.h"
#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "widgets/bottom_sheet.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

class ReviewSheetState;

class ReviewSheet : public StatefulOf<ReviewSheet, ReviewSheetState> {
 public:
  ReviewSheet(std::vector<PortChange> changes, PortsApply onApply)
      : changes(std::move(changes)), onApply(std::move(onApply)) {}
  std::vector<PortChange> changes;
  PortsApply onApply;
  std::string typeName() const override { return "ReviewSheet"; }
};

using namespace ports_ui;

// The old port struck through: a line over the text's middle.
Widget struck(Widget text) {
  return Stack({text, Positioned({.left = 0,
                                  .top = 9,
                                  .right = 0,
                                  .height = 1.2,
                                  .child = DecoratedBox(BoxDecoration{.color = kSecondary})})});
}

class ReviewSheetState : public State<ReviewSheet> {
 public:
  Widget build(BuildContext& context) override {
    const ReviewSheet& w = widget();
    Widgets rows;
    for (const PortChange& change : w.changes) {
      // The divider goes before each row but the first, so none trails the last one.
      if (!rows.empty()) rows.push_back(Divider({.space = 1, .color = kCardBorder}));
      rows.push_back(_row(change));
    }
    Widgets content;
    content.push_back(
        Text(tr("ports_review_title"), {.style = PP::t(18, {.weight = FontWeight::bold})}));
    content.push_back(SizedBox(0, 14));
    content.push_back(Container(
        {.key = Key("review-changes"),
         .decoration = BoxDecoration{.color = kCardFill,
                                     .border = BorderSide{.width = 1, .color = kCardBorder},
                                     .radius = BorderRadius::circular(14)},
         .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})}));
    if (failure_) {
      content.push_back(SizedBox(0, 14));
      content.push_back(_error(*failure_));
    }
    content.push_back(SizedBox(0, 14));
    content.push_back(line(app_icons::sync, tr("ports_review_reconnect")));
    content.push_back(SizedBox(0, 8));
    content.push_back(line(app_icons::download, tr("ports_review_files")));
    content.push_back(SizedBox(0, 18));
    // While busy the callback is empty, so PrimaryButton sees no action and draws its flat, dimmed
    // look with the spinner. With three changes, the count 3 picks the plural form and "3" fills
    // {n}.
    content.push_back(PrimaryButton(
        {.key = Key("review-apply"),
         .label = trPlural("ports_review_apply", double(w.changes.size()),
                           {{"n", std::to_string(w.changes.size())}}),
         .onPressed = busy_ ? std::function<void()>()
                            : std::function<void()>([this] { spawn(_apply(), "ports apply"); }),
         .busy = busy_}));
    content.push_back(SizedBox(0, 6));
    // The tap comes after build() has returned, so the closure holds the context's address by
    // value.
    BuildContext* at = &context;
    // Closes the sheet without a ports state. It is inert while busy, so this button cannot
    // dismiss the sheet during an update.
    content.push_back(Center(Pressable(
        {.key = Key("review-cancel"),
         .onPressed = busy_ ? std::function<void()>()
                            : std::function<void()>([at] { MyNavigator::pop(*at); }),
         .focusRadius = 10,
         .child = Padding(
             EdgeInsets::symmetric(16, 12),
             Text(tr("ports_cancel"), {.style = PP::t(14, {.color = busy_ ? kGrey : kBlue,
                                                           .weight = FontWeight::semiBold})}))})));
    return PortScrollSheet(context, Key("review-sheet"), Key("review-scroll"), std::move(content),
                           16);
  }

 private:
  static Widget line(IconData icon, std::string text) {
    return Row({Icon(icon, {.size = 16, .color = kSecondary}), SizedBox(8, 0),
                Expanded(Text(std::move(text), {.style = PP::t(13, {.color = kSecondary})}))});
  }

  // Which side of the change is set picks the row. Only `after` gives a green plus and the new
  // pill; both give the old port struck through, an arrow and the new pill; only `before` gives
  // the old port struck through and a red remove icon.
  static Widget _row(const PortChange& change) {
    Widgets row = {ProtocolBadge(change.kind, 32), SizedBox(10, 0),
                   Expanded(Text(std::string(displayName(change.kind)),
                                 {.style = PP::t(14, {.weight = FontWeight::bold}),
                                  .maxLines = 1,
                                  .overflow = TextOverflow::ellipsis}))};
    if (!change.before) {
      row.push_back(Icon(icons::add, {.size = 18, .color = kGreen}));
    } else {
      row.push_back(
          struck(Text(change.before->portLabel(),
                      {.key = Key("review-before"), .style = PP::t(13, {.color = kSecondary})})));
      row.push_back(SizedBox(6, 0));
      row.push_back(change.after ? Icon(icons::arrow, {.size = 16, .color = kSecondary})
                                 : Icon(app_icons::remove, {.size = 18, .color = kRed}));
    }
    if (change.after) {
      row.push_back(SizedBox(6, 0));
      row.push_back(PortPill(*change.after, true, false));
    }
    return Padding(EdgeInsets::symmetric(12, 10), Row(std::move(row)));
  }

  // The colour carries meaning beyond looks: through severityOf, Notice reports amber as a warning
  // and red as an error.
  Widget _error(const DataOrFailure<ProtocolPortsState>& failure) {
    const ProtocolPortsFailureText text = protocolPortsFailureText(failure);
    return Notice({.key = Key("review-error"),
                   .icon = text.soft ? app_icons::hourglass : app_icons::block,
                   .color = text.soft ? kAmber : kRed,
                   .title = text.title.display(),
                   .body = text.body.display()});
  }

  Task<void> _apply() {
    // Stops a second run from a tap that arrives before the rebuild has taken the callback away.
    if (busy_) co_return;
    // Taken before the wait, because the sheet can be closed and this state destroyed while the
    // update runs.
    const Alive alive = this->alive();
    // The copy lives in the coroutine, so the callback survives even if the widget goes away
    // during the wait.
    PortsApply apply = widget().onApply;
    // Clearing the old failure hides its notice while the retry runs.
    setState([&] {
      busy_ = true;
      failure_.reset();
    });
    Task<DataOrFailure<ProtocolPortsState>> applying = apply();
    DataOrFailure<ProtocolPortsState> result = co_await applying;
    // `alive` is tested first, since mounted() may only be called while this object still exists.
    if (!alive || !mounted()) co_return;
    // A success without a value does not close the sheet; it is kept in failure_ and shown like a
    // failure.
    if (result.isSuccess() && result.value()) {
      MyNavigator::pop(context(), *result.value());
      co_return;
    }
    setState([&] {
      busy_ = false;
      failure_ = std::move(result);
    });
  }

  bool busy_ = false;
  std::optional<DataOrFailure<ProtocolPortsState>> failure_;
};

}  // namespace

Task<std::optional<ProtocolPortsState>> showReviewSheet(BuildContext& context,
                                                        std::vector<PortChange> changes,
                                                        PortsApply onApply) {
  return showModalBottomSheet<ProtocolPortsState>(
      context,
      portSheetOptions(make<ReviewSheet>(std::move(changes), std::move(onApply)), "review-sheet"));
}

}  // namespace quelvo
