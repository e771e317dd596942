/*
 * Carries scroll activity from a scroll view up to the listeners above it, and moves the scroll
 * views around an element until that element shows. Dispatch walks the parents once, noting
 * listeners with their depth, and then calls them from the inside out. Showing an element walks
 * the same parents, asks an aim function for a new offset per view and shifts the target's
 * rectangle along. Pull-to-refresh is itself a listener: it adds up overscroll during a drag and
 * decides at the end of it.
 */
#include "widgets/scroll_notifications.h"

#include <algorithm>

#include "foundation/cancellation.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/render.h"

namespace quelvo {
namespace {
bool isScrollable(const Element& e) {
  return e.widget().as<ScrollViewWidget>() || e.widget().as<ListViewWidget>();
}
}  // namespace

Widget ScrollNotificationListener(std::function<bool(const ScrollNotification&)> onNotification,
                                  Widget child, Key key) {
  auto w = std::make_shared<ScrollNotificationListenerWidget>();
  w->onNotification = std::move(onNotification);
  w->child = std::move(child);
  w->key = std::move(key);
  return w;
}

void dispatchScrollActivity(Element& scrollable, Axis axis, const ScrollController& c,
                            const ScrollController::Activity& a) {
  // The 0 is a placeholder for the depth, which is filled in per listener below.
  ScrollNotification n{a.kind,  0,           axis, c.offset(), c.maxExtent(), c.viewportExtent(),
                       a.delta, a.overscroll};
  // Listeners may rebuild the tree: collect them first, then call each with its depth.
  std::vector<std::pair<std::function<bool(const ScrollNotification&)>, int>> listeners;
  // Rises after a scrollable is passed. With listener A above list L1, itself inside list L2 under
  // listener B, activity of L1 reaches A with depth 0 and B with depth 1.
  int depth = 0;
  for (Element* e = scrollable.parent(); e; e = e->parent()) {
    if (auto* l = e->widget().as<ScrollNotificationListenerWidget>(); l && l->onNotification)
      listeners.emplace_back(l->onNotification, depth);
    if (isScrollable(*e)) ++depth;
  }
  for (auto& [fn, d] : listeners) {
    n.depth = d;
    if (fn(n)) break;
  }
}

namespace {
// Where a scroll view at offset puts a target that starts at start in it (extents along its axis).
using Aim = std::function<double(double offset, double start, double extent, double viewExtent)>;

// Works from the innermost scroll view outwards. The rectangle is measured once and then corrected
// by hand, because an animated view has not moved yet when the next one is computed. target is
// read only before the first co_await, while aim is held by value.
Task<void> scrollAround(Element& target, Aim aim, Duration duration, Curve curve) {
  std::vector<Task<void>> moves;
  Rect want = target.globalRect();
  for (Element* e = target.parent(); e; e = e->parent()) {
    ScrollController* c = scrollControllerOf(*e);
    RenderBox* box = c ? e->renderObject() : nullptr;
    if (!box) continue;
    Rect view = box->globalRect();
    bool vertical = scrollAxisOf(*e) == Axis::vertical;
    double start = vertical ? want.y - view.y : want.x - view.x;
    double extent = vertical ? want.height : want.width;
    double viewExtent = vertical ? view.height : view.width;
    double target = aim(c->offset(), start, extent, viewExtent);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    target = std::clamp(target, 0.0, std::max(0.0, c->maxExtent()));
    double moved = target - c->offset();
    if (moved == 0) continue;
    if (duration.count() > 0) {
      moves.push_back(c->animateTo(target, duration, curve));
    } else {
      c->jumpTo(target);
    }
    // Outer scroll views see the child where this one will put it.
    if (vertical)
      want.y -= moved;
    else
      want.x -= moved;
  }
  // Awaited after the loop, so an inner animation does not have to finish before the outer ones
  // are asked for.
  for (auto& m : moves) co_await m;
}
}  // namespace

Task<void> ensureVisible(Element& target, double alignment, Duration duration, Curve curve) {
  return scrollAround(
      target,
      [alignment](double offset, double start, double extent, double viewExtent) {
        // With offset 100, start 300, extent 50, a view of 400 and alignment 0.5 this gives 100 +
        // 300 - 175 = 225. The target then starts at 175, leaving 175 on both sides.
        return offset + start - alignment * (viewExtent - extent);
      },
      duration, std::move(curve));
}

void revealInScrollViews(Element& target) {
  // A target that shows whole stays; one cut off at an edge moves just inside it.
  spawn(scrollAround(
            target,
            [](double offset, double start, double extent, double viewExtent) {
              if (start < 0 || extent > viewExtent) return offset + start;
              // Aligns the ends: offset 100, start 380, extent 50 and a view of 400 give 130, just
              // the 30 px that were cut off.
              if (start + extent > viewExtent) return offset + start + extent - viewExtent;
              return offset;
            },
            Duration(0), Curves::linear),
        "reveal focused");
}

Task<void> ensureVisible(const GlobalKey& key, double alignment, Duration duration, Curve curve) {
  Element* e = key.currentElement();
  if (!e) return readyTask();
  return ensureVisible(*e, alignment, duration, std::move(curve));
}

namespace {

class RefreshIndicatorState : public State<RefreshIndicatorWidget> {
 public:
  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    Widgets children{ScrollNotificationListener(
        [this](const ScrollNotification& n) { return onScroll(n); }, o.child)};
    // A pull moves the indicator down until the trigger distance; a running refresh holds it there
    // although pull_ is 0 again.
    double shown = refreshing_ ? o.triggerDistance : std::min(pull_, o.triggerDistance);
    if (shown > 0)
      children.push_back(Positioned(
          {.key = Key("refresh-indicator"),
           .left = 0,
           .top = shown / 2,
           .right = 0,
           .child = Center(SizedBox(28, 28, refreshing_ ? Spinner() : Widget(nullptr)))}));
    return Stack(std::move(children), {.fit = StackFit::expand});
  }

 private:
  bool onScroll(const ScrollNotification& n) {
    // Nested and horizontal scroll views are ignored, and so is a drag during a refresh, which
    // keeps a second refresh from starting.
    if (n.depth != 0 || n.axis != Axis::vertical || refreshing_) return false;
    using K = ScrollNotification::Kind;
    if (n.kind == K::start) pull_ = 0;
    // Overscroll before the start is negative, so it is negated: -30 and then -60 make a pull of
    // 90, past the default distance of 80. Content that moves in between sets the pull back to 0.
    if (n.kind == K::overscroll && n.overscroll < 0) setState([&] { pull_ += -n.overscroll; });
    if (n.kind == K::update && pull_ > 0) setState([&] { pull_ = 0; });
    if (n.kind == K::end) {
      // Decided before the pull is cleared on the next line.
      bool go = pull_ >= widget().o.triggerDistance;
      setState([&] { pull_ = 0; });
      if (go && widget().o.onRefresh) spawn(refresh(), "pull to refresh");
    }
    return false;
  }
  Task<void> refresh() {
    // Taken before the first suspension, because the state may be gone when onRefresh ends.
    auto alive = this->alive();
    setState([&] { refreshing_ = true; });
    // A copy, so the callable outlives a rebuild that replaces the widget's options while its task
    // runs.
    auto fn = widget().o.onRefresh;
    try {
      auto t = fn();
      co_await t;
    } catch (...) {
      rethrowIfCancelled();
      // A failed refresh still ends the spinner; the page reports its own errors.
    }
    if (!alive) co_return;
    setState([&] { refreshing_ = false; });
  }
  double pull_ = 0;
  bool refreshing_ = false;
};

}  // namespace

std::unique_ptr<StateBase> RefreshIndicatorWidget::createState() const {
  return std::make_unique<RefreshIndicatorState>();
}
Widget RefreshIndicator(RefreshIndicatorOptions options) {
  return withOptions<RefreshIndicatorWidget>(std::move(options));
}

}  // namespace quelvo
