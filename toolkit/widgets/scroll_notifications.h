#pragma once
// Scroll notifications bubble from a scroll view to the listeners above it, with their depth (how
// many scroll views lie between) and axis. On top of them: ensure-visible of a child and
// pull-to-refresh.
#include <functional>

#include "foundation/task.h"
#include "widgets/scroll.h"

namespace quelvo {

struct ScrollNotification {
  using Kind = ScrollController::Activity::Kind;
  Kind kind = Kind::update;
  int depth = 0;  // 0: the listener's own scroll view
  Axis axis = Axis::vertical;
  double offset = 0;
  double maxExtent = 0;
  double viewportExtent = 0;
  double delta = 0;
  double overscroll = 0;  // negative: pulled before the start
};

// onNotification answers true to stop the notification from going further up.
class ScrollNotificationListenerWidget : public StatelessWidget {
 public:
  std::function<bool(const ScrollNotification&)> onNotification;
  Widget child;
  Widget build(BuildContext&) const override { return child; }
};
Widget ScrollNotificationListener(std::function<bool(const ScrollNotification&)> onNotification,
                                  Widget child, Key key = {});

// Scrolls every scroll view around target so target shows; alignment 0 puts it at the start of the
// viewport, 1 at the end, 0.5 in the middle. Only a built child can be found (lazy lists build the
// rows near their viewport).
Task<void> ensureVisible(Element& target, double alignment = 0, Duration duration = Duration(0),
                         Curve curve = Curves::easeInOut);
Task<void> ensureVisible(const GlobalKey& key, double alignment = 0,
                         Duration duration = Duration(0), Curve curve = Curves::easeInOut);
// Scrolls the scroll views around target by the least that shows it whole (or its start, when
// it is longer than a view); one that already shows it stays.
void revealInScrollViews(Element& target);

// Pull-to-refresh over the scroll view in child: a pull past triggerDistance at the top starts
// onRefresh and shows a spinner until it ends.
struct RefreshIndicatorOptions {
  Key key;
  std::function<Task<void>()> onRefresh;
  double triggerDistance = 80;
  Widget child;
};
class RefreshIndicatorWidget : public StatefulWidget {
 public:
  RefreshIndicatorOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget RefreshIndicator(RefreshIndicatorOptions options);

}  // namespace quelvo
