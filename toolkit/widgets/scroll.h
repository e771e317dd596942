#pragma once
// Scrolling: a controller (offset, jump, animate, listeners), a scroll view of one child and a lazy
// list that builds only the items near the viewport.
#include <functional>
#include <map>
#include <optional>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "widgets/animation.h"
#include "widgets/builders.h"

namespace quelvo {

class ScrollController : public ChangeNotifier {
 public:
  explicit ScrollController(double initialOffset = 0) : offset_(initialOffset) {}
  ~ScrollController() override;
  double offset() const { return offset_; }
  double maxExtent() const { return max_; }
  double viewportExtent() const { return viewport_; }
  bool attached() const { return attached_ > 0; }
  // Clamped to the content.
  void jumpTo(double offset);
  // Completes when it arrives (or when interrupted by a drag or another animation).
  Task<void> animateTo(double offset, Duration duration, Curve curve = Curves::easeInOut);
  // A flight that decelerates from velocity (px/s) under friction, as a fling does.
  void fling(double velocity);

  // An owner (a draggable sheet) may take a drag before the content scrolls: onDragDelta gets the
  // finger's movement (down positive) and answers the part left for the content; onDragRelease
  // answers true when it took the release.
  std::function<double(double delta)> onDragDelta;
  // Drag activity, for scroll notifications (scroll_notifications.h); set by the scroll view.
  struct Activity {
    enum class Kind { start, update, overscroll, end } kind;
    double delta = 0;       // content px moved (positive: towards the end)
    double overscroll = 0;  // px asked beyond an edge (negative: before the start)
  };
  std::function<void(const Activity&)> onActivity;
  std::function<bool(double velocity)> onDragRelease;
  void dragBy(double delta);
  void release(double velocity);
  // A finger (or the pointer) holds the content between the first dragBy and the release.
  bool dragging() const { return dragging_; }

  // Framework internals: set by the scroll view's layout.
  void setExtents(double max, double viewport);
  void attach() { ++attached_; }
  void detach() { --attached_; }
  void stopAnimation();

 private:
  double clamp(double v) const { return std::clamp(v, 0.0, std::max(0.0, max_)); }
  void emit(Activity::Kind k, double delta = 0, double over = 0) {
    if (auto fn = onActivity) fn(Activity{k, delta, over});
  }
  bool dragging_ = false;
  double offset_ = 0, max_ = 0, viewport_ = 0;
  int attached_ = 0;
  std::unique_ptr<Ticker> ticker_;
  std::optional<Completer<void>> done_;
};

struct ScrollViewOptions {
  Key key;
  Borrowed<ScrollController> controller;  // owned by the page; an own one otherwise
  Axis axis = Axis::vertical;
  EdgeInsets padding;
  bool dismissKeyboardOnDrag = false;
  Widget child;
  // Only as long as its content along the axis (up to the room it has), instead of all the room.
  bool shrinkWrap = false;
};
class ScrollViewWidget : public StatefulWidget {
 public:
  ScrollViewOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget ScrollView(ScrollViewOptions options);

struct ListViewOptions {
  Key key;
  Borrowed<ScrollController> controller;
  Axis axis = Axis::vertical;  // horizontal: items side by side, as tall as the list
  EdgeInsets padding;
  int itemCount = 0;
  std::function<Widget(BuildContext&, int)> itemBuilder;
  // Items built beyond the viewport on each side.
  double cacheExtent = 250;
  // The content's length along the axis (items never built counted at the average of the built
  // ones): the first one, then every change of more than half a pixel, each after its frame.
  std::function<void(double)> onContentExtent;
};
class ListViewWidget : public StatefulWidget {
 public:
  ListViewOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget ListView(ListViewOptions options);
// A list of ready-made children (all built; for short lists).
Widget ListViewChildren(Widgets children, ListViewOptions options = {});

// The controller of a scroll view or list element (null for other elements).
ScrollController* scrollControllerOf(const Element& scrollable);
// The axis a scroll view or list element scrolls along.
Axis scrollAxisOf(const Element& scrollable);

// Scrolls the lazy list whose widget carries list so its item at index shows (alignment as in
// ensureVisible), then the scroll views around it. An item not built yet is reached by scrolling to
// where the extents known so far put it, letting a frame build there and correcting from the built
// item. Completes when it shows, or at once when the list is gone or index is out of range.
Task<void> ensureItemVisible(const GlobalKey& list, int index, double alignment = 0,
                             Duration duration = Duration(0), Curve curve = Curves::easeInOut);
// Called by scroll views with their controller's activity (defined with the notifications).
void dispatchScrollActivity(Element& scrollable, Axis axis, const ScrollController& c,
                            const ScrollController::Activity& a);

// Internal: the viewport of a lazy list, built during layout.
class LazyViewportWidget : public RenderWidget {
 public:
  Borrowed<ScrollController> controller;
  ListViewOptions o;
  Widget source;  // the list widget it was built from
  std::unique_ptr<Element> createElement() const override;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
};

}  // namespace quelvo
