/*
 * Keeps scroll positions, turns drags into movement, and lays out scroll views and lazily built
 * lists. A drag or fling changes the controller's offset, its listeners mark the view's state for
 * rebuild, and layout then places the content at minus that offset. Layout answers through
 * setExtents, which sets the range later moves are clamped to. A lazy list keeps only the items
 * near its window built and estimates unmeasured ones from the measured lengths; ensureItemVisible
 * steers by those estimates and corrects itself over several frames.
 */
#include "widgets/scroll.h"

#include <cmath>

#include "widgets/canvas.h"
#include "widgets/render.h"
#include "widgets/root_view.h"
#include "widgets/scroll_notifications.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {
constexpr double kFriction = 3.5;      // 1/s: how fast a fling decays
constexpr double kMinFlingSpeed = 50;  // px/s
}  // namespace

// Completes a pending animateTo, so its awaiter is not left waiting on a destroyed controller.
ScrollController::~ScrollController() { stopAnimation(); }

// Layout calls this with content length minus viewport, which is negative for short content: 300
// in a viewport of 500 gives -200 and is stored as 0. Listeners hear of it only if the new range
// moves the offset.
void ScrollController::setExtents(double max, double viewport) {
  max_ = std::max(0.0, max);
  viewport_ = viewport;
  double c = clamp(offset_);
  if (c != offset_) {
    offset_ = c;
    notifyListeners();
  }
}

void ScrollController::jumpTo(double offset) {
  // Comes before the equality test, so a jump to the present offset still ends a running fling or
  // animation.
  stopAnimation();
  double c = clamp(offset);
  if (c == offset_) return;
  offset_ = c;
  notifyListeners();
}

// Ends whichever motion runs, animation or fling, since both share ticker_. An interrupted
// animateTo completes normally, so its awaiter cannot tell it from one that arrived.
void ScrollController::stopAnimation() {
  if (ticker_) ticker_->stop();
  ticker_.reset();
  if (done_) {
    // The completer is moved out and the slot cleared first, so code resumed by complete() can
    // start a new animation without having it overwritten.
    auto d = std::move(*done_);
    done_.reset();
    d.complete();
  }
}

Task<void> ScrollController::animateTo(double target, Duration duration, Curve curve) {
  stopAnimation();
  double from = offset_, to = clamp(target);
  // With no time to spend or no way to go, the returned task is ready at once and no ticker is
  // made.
  if (duration.count() <= 0 || from == to) {
    jumpTo(to);
    return readyTask();
  }
  done_.emplace();
  auto future = done_->future();
  MonoTime start = scheduler().now();
  ticker_ = std::make_unique<Ticker>([this, from, to, start, duration, curve](Duration) {
    // Elapsed milliseconds over the duration's count: 150 of 300 gives t 0.5.
    double t = std::chrono::duration<double, std::milli>(scheduler().now() - start).count() /
               static_cast<double>(duration.count());
    double v = t >= 1 ? to : from + (to - from) * curve(std::clamp(t, 0.0, 1.0));
    // The range may shrink while the animation runs, so each step is clamped again, not just the
    // target.
    v = clamp(v);
    if (v != offset_) {
      offset_ = v;
      notifyListeners();
    }
    // stopAnimation destroys the ticker, which must not happen inside the ticker's own callback,
    // so it is posted to run afterwards.
    if (t >= 1) scheduler().post([this] { stopAnimation(); });
  });
  ticker_->start();
  return future;
}

// The content follows the finger, so a positive delta lowers the offset. The first delta of a drag
// emits start, even if onDragDelta then takes all of it.
void ScrollController::dragBy(double delta) {
  if (!dragging_) {
    dragging_ = true;
    emit(Activity::Kind::start);
  }
  double rest = onDragDelta ? onDragDelta(delta) : delta;
  if (rest == 0) return;
  // At offset 10 a remaining delta of 30 wants -20: the offset stops at 0, update reports -10 and
  // overscroll reports the -20 that found no room.
  double want = offset_ - rest, before = offset_;
  jumpTo(want);
  if (offset_ != before) emit(Activity::Kind::update, offset_ - before);
  if (want != offset_) emit(Activity::Kind::overscroll, 0, want - offset_);
}

// The velocity is negated for the same reason as a drag's delta. onDragRelease can claim the
// release by returning true, and then no fling starts. The end activity marks the end of the drag;
// a fling may still be moving the content after it.
void ScrollController::release(double velocity) {
  bool was = dragging_;
  dragging_ = false;
  if (!(onDragRelease && onDragRelease(velocity))) fling(-velocity);
  if (was) emit(Activity::Kind::end);
}

void ScrollController::fling(double velocity) {
  stopAnimation();
  if (std::abs(velocity) < kMinFlingSpeed) return;
  double from = offset_;
  MonoTime start = scheduler().now();
  ticker_ = std::make_unique<Ticker>([this, from, velocity, start](Duration) {
    double t = std::chrono::duration<double>(scheduler().now() - start).count();
    double v = clamp(from + velocity / kFriction * (1 - std::exp(-kFriction * t)));
    bool done =
        std::abs(velocity * std::exp(-kFriction * t)) < kMinFlingSpeed / 5 || v == 0 || v == max_;
    if (v != offset_) {
      offset_ = v;
      notifyListeners();
    }
    if (done) scheduler().post([this] { stopAnimation(); });
  });
  ticker_->start();
}

namespace {

// The handlers can outlive the controller, so each one checks the borrowed pointer before using
// it. Touching down to drag halts a running fling, so the content stays under the finger.
void bindScrollGestures(GestureHandlers& h, Borrowed<ScrollController> c, Axis axis) {
  const bool v = axis == Axis::vertical;
  h.dragAxis = v ? GestureHandlers::DragAxis::vertical : GestureHandlers::DragAxis::horizontal;
  h.onDragStart = [c](Offset) {
    if (c) c->stopAnimation();
  };
  h.onDragUpdate = [c, v](Offset d) {
    if (c) c->dragBy(v ? d.y : d.x);
  };
  h.onDragEnd = [c, v](Offset vel) {
    if (c) c->release(v ? vel.y : vel.x);
  };
}

// Clips, offsets and drags its child.
class RenderScroll : public RenderBox {
 public:
  Axis axis = Axis::vertical;
  bool shrinkWrap = false;
  Borrowed<ScrollController> controller;
  GestureHandlers handlers;
  GestureHandlers* gestures() override { return &handlers; }

  void paint(Canvas& canvas) override {
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize({}, size));
    paintChildren(canvas);
    canvas.restore();
  }

 protected:
  Size performLayout(const Constraints& c) override {
    bool v = axis == Axis::vertical;
    Size s = c.biggest();
    if (auto* ch = onlyChild()) {
      // The child is unbounded along the axis and gets the viewport's exact size across it. If a
      // vertical view has no width limit itself, the minimum drops to 0 and the child picks its
      // width.
      Constraints cc = v ? Constraints{c.maxWidth, c.maxWidth, 0, kInfinity}
                         : Constraints{0, kInfinity, c.maxHeight, c.maxHeight};
      if (!std::isfinite(c.maxWidth) && v) cc.minWidth = 0;
      Size cs = ch->layout(cc);
      if (!std::isfinite(s.width)) s.width = cs.width;
      if (!std::isfinite(s.height)) s.height = cs.height;
      // A child of 200 in a viewport of 600 shrinks the view to 200; a longer child leaves it at
      // 600.
      if (shrinkWrap) {
        if (v)
          s.height = std::min(s.height, cs.height);
        else
          s.width = std::min(s.width, cs.width);
      }
      s = c.constrain(s);
      double extent = v ? cs.height - s.height : cs.width - s.width;
      auto* ctl = controller.get();
      // Must run before the offset is read, because it may clamp it; the child would otherwise be
      // placed past the new end.
      if (ctl) ctl->setExtents(extent, v ? s.height : s.width);
      double off = ctl ? ctl->offset() : 0;
      ch->offset = v ? Offset{0, -off} : Offset{-off, 0};
    }
    return s;
  }
};

// What a scroll view or a list keeps of its controller: the page's while it lives, else an own one.
class ScrollBinding {
 public:
  ScrollController& ctl(const Borrowed<ScrollController>& given) {
    auto* c = given.get();
    return c ? *c : own_;
  }
  bool boundTo(const ScrollController& c) const { return bound_.get() == &c; }
  // Moves to c; rebuild runs when a page's controller is destroyed first.
  void bind(ScrollController& c, bool borrowed, std::function<void()> changed,
            std::function<void(const ScrollController::Activity&)> activity,
            const std::function<void()>& rebuild) {
    // Releases the previous controller first, so this state never listens to two at once.
    unbind();
    bound_ = &c;
    c.attach();
    sub_ = c.addListener(std::move(changed));
    c.onActivity = std::move(activity);
    gone_ = borrowed ? c.onDestroy(rebuild) : Subscription();
  }
  void unbind() {
    // The subscriptions go before the animation is stopped, so whatever its completion sets off no
    // longer reaches this state. A controller that is already destroyed yields null here and needs
    // no detaching.
    sub_.reset();
    gone_.reset();
    if (auto* c = bound_.get()) {
      c->onActivity = nullptr;
      c->stopAnimation();
      c->detach();
    }
    bound_ = nullptr;
  }

 private:
  ScrollController own_;
  Borrowed<ScrollController> bound_;
  Subscription sub_, gone_;
};

class ScrollViewState : public State<ScrollViewWidget> {
 public:
  void initState() override { attach(); }
  void didUpdateWidget(const ScrollViewWidget&) override {
    if (!binding_.boundTo(ctl())) attach();
  }
  void dispose() override { binding_.unbind(); }
  Widget build(BuildContext&) override;
  ScrollController& ctl() { return binding_.ctl(widget().o.controller); }

 private:
  void attach() {
    binding_.bind(
        ctl(), static_cast<bool>(widget().o.controller), [this] { setState(); },
        [this](const ScrollController::Activity& a) {
          if (!mounted()) return;
          // Only the start of a drag clears the keyboard focus; programmatic scrolls emit no
          // activity.
          if (a.kind == ScrollController::Activity::Kind::start && widget().o.dismissKeyboardOnDrag)
            context().root().focus().clear();
          dispatchScrollActivity(context(), widget().o.axis, ctl(), a);
        },
        [this] {
          if (mounted()) setState();
        });
  }
  ScrollBinding binding_;
};

class ScrollRenderWidget : public RenderWidget {
 public:
  Borrowed<ScrollController> controller;
  Axis axis = Axis::vertical;
  bool shrinkWrap = false;
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override {
    return std::make_unique<RenderScroll>();
  }
  void updateRender(RenderBox& r) const override {
    auto& s = static_cast<RenderScroll&>(r);
    s.axis = axis;
    s.shrinkWrap = shrinkWrap;
    s.controller = controller;
    // Bound again on every update, because the controller or the axis may have changed.
    bindScrollGestures(s.handlers, controller, axis);
  }
  Widgets childWidgets() const override { return {child}; }
};

Widget ScrollViewState::build(BuildContext&) {
  // When the page's controller is destroyed only a rebuild is requested, without didUpdateWidget,
  // so the switch to the state's own controller happens here.
  if (!binding_.boundTo(ctl())) attach();
  auto w = std::make_shared<ScrollRenderWidget>();
  w->controller = &ctl();
  w->axis = widget().o.axis;
  w->shrinkWrap = widget().o.shrinkWrap;
  // The padding goes inside the scrolled child, so it counts towards the extent and scrolls away
  // with the content.
  w->child = widget().o.padding == EdgeInsets{} ? widget().o.child
                                                : Padding(widget().o.padding, widget().o.child);
  return w;
}

// The lazy list's viewport: the element builds items during layout.
class RenderLazy : public RenderScroll {
 public:
  // Set when the element mounts; performLayout relies on it.
  class LazyElement* owner = nullptr;
  // The item index of each child, and how many items the list has, built or not.
  std::vector<int> childIndex;
  int itemCount = 0;
  // Reads as a list of its built rows, each telling its place among all the items.
  void paint(Canvas& canvas) override {
    if (!canvas.wantsSemantics()) return RenderScroll::paint(canvas);
    SemanticsData list{.id = semanticsId_, .role = SemanticsRole::list};
    list.alive = alive();
    canvas.beginSemantics(list, size);
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize({}, size));
    for (size_t k = 0; k < children.size(); ++k) {
      RenderBox* ch = children[k];
      // Derived from the list's id and the child's address, so a row keeps its id while its render
      // object lives.
      SemanticsData row{.id = (semanticsId_ << 20) ^ std::hash<const void*>()(ch),
                        .role = SemanticsRole::listItem};
      row.alive = ch->alive();
      if (k < childIndex.size()) {
        // Counts from 1 among all items: the row for index 41 of 1000 reads as 42 of 1000, however
        // few are built.
        row.positionInSet = childIndex[k] + 1;
        row.setSize = itemCount;
      }
      canvas.save();
      // Moves to the row's origin before its semantics begin, so its size is taken from there.
      canvas.translate(ch->offset.x, ch->offset.y);
      canvas.beginSemantics(row, ch->size);
      ch->paint(canvas);
      canvas.endSemantics();
      canvas.restore();
    }
    canvas.restore();
    canvas.endSemantics();
  }
  uint64_t semanticsId_ = nextSemanticsId();

 protected:
  Size performLayout(const Constraints& c) override;

 private:
  // Tells the list's owner its content extent once the frame is done: a layout may run twice in
  // one frame, and the report may rebuild the owner.
  void reportExtent(double extent);
  // The extent last told to the owner; laidOut_ holds the newest one measured, which may not have
  // been told yet.
  std::optional<double> reported_;
  double laidOut_ = 0;
  bool reportPending_ = false;
};

// Holds the built items by index in items_ and every length measured so far in extents_. Items are
// built, reused and dropped only in layoutItems, which the render object calls during layout;
// rekey_ tells it that the builder must be asked again for every item.
class LazyElement : public LayoutBuildElement {
 public:
  using LayoutBuildElement::LayoutBuildElement;
  void mount(Element* parent, RootView& root) override {
    LayoutBuildElement::mount(parent, root);
    static_cast<RenderLazy&>(*render_).owner = this;
  }
  void update(Widget w) override {
    // A scroll rebuilds the list's state from the same list widget: the items stay as they are.
    auto* next = w.as<LazyViewportWidget>();
    // Must be worked out before the base update replaces the current widget. It stays set through
    // that update, so a performRebuild running inside it does not force a rekey.
    keepItems_ = next && lw().source && lw().source == next->source;
    LayoutBuildElement::update(std::move(w));
    if (!keepItems_) rekey_ = true;  // rebuild every kept item with the new builder
    keepItems_ = false;
  }
  void performRebuild() override {
    LayoutBuildElement::performRebuild();
    // The item builder gets this element as its context, so what it depends on is recorded here. A
    // rebuild from such a dependency has to run the builder again for the kept items.
    if (!keepItems_) rekey_ = true;
  }
  void visitChildren(const std::function<void(Element&)>& fn) const override {
    for (auto& [i, e] : items_)
      if (e) fn(*e);
  }
  void unmount() override {
    for (auto& [i, e] : items_)
      if (e) e->unmount();
    items_.clear();
    LayoutBuildElement::unmount();
  }
  void syncRenderChildren() override {
    auto& lazy = static_cast<RenderLazy&>(*render_);
    lazy.children.clear();
    lazy.childIndex.clear();
    lazy.itemCount = lw().o.itemCount;
    // The map is walked in ascending index, so children and childIndex stay parallel and in list
    // order. Items without a render object are left out of both.
    for (auto& [i, e] : items_)
      if (e)
        if (auto* r = e->renderObject()) {
          r->parent = render_.get();
          lazy.children.push_back(r);
          lazy.childIndex.push_back(i);
        }
  }
  // Empty because layoutItems does the building, knowing the offset and the window.
  void buildForLayout(const Constraints&) override {}

  const LazyViewportWidget& lw() const { return static_cast<const LazyViewportWidget&>(*widget_); }

  bool vertical() const { return lw().o.axis == Axis::vertical; }
  double startPadding() const { return vertical() ? lw().o.padding.top : lw().o.padding.left; }

  // The built item at index, if any.
  Element* builtItem(int index) const {
    auto it = items_.find(index);
    return it == items_.end() ? nullptr : it->second.get();
  }
  // Where item index starts and how long it is along the axis, from the extents known so far (the
  // average of the known ones stands in for the others).
  std::pair<double, double> estimatedSpan(int index) const {
    double known = 0;
    for (auto& [i, e] : extents_) known += e;
    // With padding 10 and known lengths 40 and 60 for items 0 and 1, item 4 is put at 10 + 40 + 60
    // + 50 + 50 = 210 with length 50. The fallback of 48 applies until something is measured.
    double avg = extents_.empty() ? 48 : known / static_cast<double>(extents_.size());
    double y = startPadding();
    for (int i = 0; i < index; ++i) {
      auto it = extents_.find(i);
      y += it == extents_.end() ? avg : it->second;
    }
    auto it = extents_.find(index);
    return {y, it == extents_.end() ? avg : it->second};
  }

  // Lays out items covering [offset - cache, offset + viewport + cache]; answers the content
  // extent. cross is the list's size across its axis, viewport along it.
  double layoutItems(double cross, double viewport) {
    const auto& o = lw().o;
    auto* ctl = lw().controller.get();
    bool v = vertical();
    double off = ctl ? ctl->offset() : 0;
    // Offset 1000, viewport 600 and cache 250 make the window 750 to 1850, in content coordinates.
    double lo = off - o.cacheExtent, hi = off + viewport + o.cacheExtent;
    double y = startPadding();
    std::map<int, std::unique_ptr<Element>> kept;
    std::map<Key, std::unique_ptr<Element>> pool;
    std::map<int, std::unique_ptr<Element>> unkeyedPool;
    if (rekey_) {
      for (auto& [i, e] : items_) {
        if (!e) continue;
        if (!e->widget()->key.empty())
          pool.emplace(e->widget()->key, std::move(e));
        else
          unkeyedPool.emplace(i, std::move(e));
      }
      items_.clear();
      // The extents measured so far stay as estimates (each is measured again once its item is
      // laid out): a rebuild far down a long list then measures no item on the way there.
    }
    double known = 0;
    int knownCount = 0;
    // Items never measured that lie wholly before the window count at the average of the measured
    // ones, as ensureItemVisible reckons them: a jump to the end of thousands builds only the end.
    double before = 0;
    for (auto& [i, e] : extents_) before += e;
    const double average = extents_.empty() ? 0 : before / static_cast<double>(extents_.size());
    for (int i = 0; i < o.itemCount; ++i) {
      auto ext = extents_.find(i);
      if (ext == extents_.end() && average > 0 && y + average <= lo) {
        y += average;
        continue;
      }
      // An item of known length outside the window is passed over by its length, without being
      // built. One never measured counts as visible here and is settled by the next test.
      bool visible = !(ext != extents_.end() && (y + ext->second <= lo || y >= hi));
      if (!visible) {
        y += ext->second;
        continue;
      }
      if (y >= hi && ext == extents_.end()) {
        // Past the window and never measured: estimate the rest from the average.
        double avg = knownCount ? known / knownCount : 48;
        // With 100 items left at an average of 50 this adds 5000. The extent is thus an estimate
        // that sharpens as more items are measured.
        y += avg * (o.itemCount - i);
        break;
      }
      std::unique_ptr<Element> slot;
      if (rekey_) {
        // After an update the item at i may be a different one: match kept items by key first.
        Widget w = o.itemBuilder(*this, i);
        // A keyed item keeps its element and state when it moves to another index; an unkeyed one
        // is matched by index alone.
        if (w && !w->key.empty()) {
          auto kit = pool.find(w->key);
          if (kit != pool.end()) slot = std::move(kit->second), pool.erase(kit);
        } else if (auto uit = unkeyedPool.find(i); uit != unkeyedPool.end()) {
          slot = std::move(uit->second), unkeyedPool.erase(uit);
        }
        updateChild(slot, w);
      } else {
        // Without a rekey an item still built is taken over as it is, and the builder runs just
        // for items entering the window.
        auto it = items_.find(i);
        if (it != items_.end()) slot = std::move(it->second), items_.erase(it);
        if (!slot) updateChild(slot, o.itemBuilder(*this, i));
      }
      syncRenderTree(*slot);
      RenderBox* r = slot->renderObject();
      double h = 0;
      if (r) {
        r->parent = render_.get();
        if (v) {
          // Items fill the cross axis minus padding: a list 400 wide with 16 on each side gives
          // them exactly 368.
          double w = cross - o.padding.horizontal();
          h = r->layout({w, w, 0, kInfinity}).height;
          // Positions are stored relative to the viewport: content position 1200 at offset 1000
          // becomes 200.
          r->offset = {o.padding.left, y - off};
        } else {
          double ht = cross - o.padding.vertical();
          h = r->layout({0, kInfinity, ht, ht}).width;
          r->offset = {y - off, o.padding.top};
        }
      }
      // Recorded even if the item is dropped right below, so the next pass can step over it
      // without building it.
      extents_[i] = h;
      known += h, ++knownCount;
      // An item measured on the way to the window is not kept built.
      if (y + h <= lo || y >= hi)
        slot->unmount();
      else
        kept[i] = std::move(slot);
      y += h;
    }
    // Cleared so that a second pass in the same layout reuses the elements instead of asking the
    // builder again.
    rekey_ = false;
    // What is still in items_ has left the window, and what is still in the pools matched no item
    // that was laid out.
    for (auto& [i, e] : items_)
      if (e) e->unmount();
    for (auto& [k, e] : pool) e->unmount();
    for (auto& [i, e] : unkeyedPool) e->unmount();
    items_ = std::move(kept);
    // After the list shrinks, lengths beyond its end would distort the average.
    for (auto it = extents_.begin(); it != extents_.end();)
      it = it->first >= o.itemCount ? extents_.erase(it) : std::next(it);
    // Needs the new items_ in place, since it rebuilds the render children from them.
    syncRenderChildren();
    return y + (v ? o.padding.bottom : o.padding.right);
  }

 private:
  std::map<int, std::unique_ptr<Element>> items_;
  std::map<int, double> extents_;
  bool rekey_ = false;
  bool keepItems_ = false;
};

Size RenderLazy::performLayout(const Constraints& c) {
  Size s = c.biggest();
  // A lazy list needs a bounded window to choose its items, so an unbounded side counts as 0
  // instead of growing to the content.
  if (!std::isfinite(s.height)) s.height = 0;
  if (!std::isfinite(s.width)) s.width = 0;
  bool v = owner->vertical();
  double cross = v ? s.width : s.height, main = v ? s.height : s.width;
  double extent = owner->layoutItems(cross, main);
  reportExtent(extent);
  auto* ctl = controller.get();
  if (!ctl) return s;
  // The largest offset leaves the last item at the viewport's end: 5000 of content in 600 gives
  // 4400.
  ctl->setExtents(extent - main, main);
  // Clamping may have moved the offset: lay out again at the settled position.
  if (ctl->offset() != 0) owner->layoutItems(cross, main);
  return s;
}

void RenderLazy::reportExtent(double extent) {
  laidOut_ = extent;
  // One callback per frame is enough: it reads laidOut_ when it runs and so reports the last
  // layout's value.
  if (reportPending_ || !element || !owner->lw().o.onContentExtent) return;
  reportPending_ = true;
  element->root().addPostFrameCallback([this, alive = alive()] {
    if (!alive) return;
    reportPending_ = false;
    // Changes of up to half a pixel are not reported, so rounding does not keep rebuilding the
    // owner.
    if (reported_ && std::abs(laidOut_ - *reported_) <= 0.5) return;
    reported_ = laidOut_;
    if (owner)
      if (auto fn = owner->lw().o.onContentExtent) fn(laidOut_);
  });
}

class ListViewState : public State<ListViewWidget> {
 public:
  void initState() override { attach(); }
  void didUpdateWidget(const ListViewWidget&) override {
    if (!binding_.boundTo(ctl())) attach();
  }
  void dispose() override { binding_.unbind(); }
  ScrollController& ctl() { return binding_.ctl(widget().o.controller); }
  Widget build(BuildContext&) override {
    if (!binding_.boundTo(ctl())) attach();
    auto w = std::make_shared<LazyViewportWidget>();
    w->controller = &ctl();
    w->o = widget().o;
    // The identity of the list widget travels along so that LazyElement can tell a scroll, which
    // has the same source, from an update with a new builder.
    w->source = Widget(widget().shared_from_this());
    return w;
  }

 private:
  void attach() {
    // Serves both offset changes and the loss of the page's controller; build sorts out which
    // controller applies.
    auto rebuild = [this] {
      if (mounted()) context().markNeedsBuild();
    };
    binding_.bind(
        ctl(), static_cast<bool>(widget().o.controller), rebuild,
        [this](const ScrollController::Activity& a) {
          if (mounted()) dispatchScrollActivity(context(), widget().o.axis, ctl(), a);
        },
        rebuild);
  }
  ScrollBinding binding_;
};

}  // namespace

// Answers the controller in use, the page's or the state's own. The caller does not own it, and
// null means that e is neither a scroll view nor a list.
ScrollController* scrollControllerOf(const Element& e) {
  auto* se = dynamic_cast<const StatefulElement*>(&e);
  if (!se) return nullptr;
  if (auto* s = dynamic_cast<ScrollViewState*>(&se->state())) return &s->ctl();
  if (auto* s = dynamic_cast<ListViewState*>(&se->state())) return &s->ctl();
  return nullptr;
}

std::unique_ptr<StateBase> ScrollViewWidget::createState() const {
  return std::make_unique<ScrollViewState>();
}
Widget ScrollView(ScrollViewOptions options) {
  return withOptions<ScrollViewWidget>(std::move(options));
}

std::unique_ptr<StateBase> ListViewWidget::createState() const {
  return std::make_unique<ListViewState>();
}
Widget ListView(ListViewOptions options) { return withOptions<ListViewWidget>(std::move(options)); }

Widget ListViewChildren(Widgets children, ListViewOptions options) {
  // The count has to be read before children is moved into the builder. Any count or builder
  // already in the options is replaced.
  options.itemCount = static_cast<int>(children.size());
  options.itemBuilder = [children = std::move(children)](BuildContext&, int i) {
    return children[i];
  };
  return ListView(std::move(options));
}

// Supplies the element that builds items during layout; RenderLazy depends on it as its owner.
std::unique_ptr<Element> LazyViewportWidget::createElement() const {
  return std::make_unique<LazyElement>(Widget(shared_from_this()));
}
std::unique_ptr<RenderBox> LazyViewportWidget::createRender() const {
  return std::make_unique<RenderLazy>();
}
void LazyViewportWidget::updateRender(RenderBox& r) const {
  auto& s = static_cast<RenderLazy&>(r);
  s.axis = o.axis;
  s.controller = controller;
  bindScrollGestures(s.handlers, controller, o.axis);
}

Axis scrollAxisOf(const Element& e) {
  if (auto* w = e.widget().as<ScrollViewWidget>()) return w->o.axis;
  if (auto* w = e.widget().as<ListViewWidget>()) return w->o.axis;
  // Elements that are not scrollable themselves answer vertical.
  return Axis::vertical;
}

namespace {

// The key sits on the ListView, whose state builds the viewport as its direct child. Anything else
// under the key, or an unmounted list, gives null.
LazyElement* lazyOf(const GlobalKey& list) {
  auto* e = dynamic_cast<ComponentElement*>(list.currentElement());
  return e && e->mounted() ? dynamic_cast<LazyElement*>(e->child()) : nullptr;
}

Task<void> afterNextFrame(RootView& root) {
  Completer<void> done;
  root.addPostFrameCallback([done]() mutable { done.complete(); });
  return done.future();
}

// The key is taken by value because the coroutine uses it after suspending, when a caller's
// reference may be gone. An index outside the list, or a missing list, ends it quietly.
Task<void> revealItem(GlobalKey list, int index, double alignment, Duration duration, Curve curve) {
  // A few passes suffice: each one measures the items up to the window it lands in.
  for (int pass = 0; pass < 12; ++pass) {
    // Looked up afresh after each wait, since the list may have been rebuilt or removed meanwhile.
    LazyElement* lazy = lazyOf(list);
    if (!lazy || index < 0 || index >= lazy->lw().o.itemCount) co_return;
    if (Element* item = lazy->builtItem(index)) {
      auto exact = ensureVisible(*item, alignment, duration, curve);
      co_await exact;
      // The items before it that were counted at the average may have been measured since,
      // moving it: a few frames correct it until it stays.
      for (int settle = 0; settle < 6; ++settle) {
        auto frame = afterNextFrame(lazy->root());
        co_await frame;
        if (!(lazy = lazyOf(list))) co_return;
        Element* again = lazy->builtItem(index);
        ScrollController* c = lazy->lw().controller.get();
        if (!again || !c) co_return;
        const double before = c->offset();
        // Corrections jump without animation; a move of less than half a pixel counts as settled.
        auto fix = ensureVisible(*again, alignment, Duration(0));
        co_await fix;
        if (std::abs(c->offset() - before) < 0.5) co_return;
      }
      co_return;
    }
    ScrollController* c = lazy->lw().controller.get();
    if (!c) co_return;
    auto [start, extent] = lazy->estimatedSpan(index);
    // Alignment 0 puts the item at the start of the viewport and 1 at its end. For start 5000,
    // length 50, viewport 600 and alignment 0.5 the target is 5000 - 275 = 4725.
    double target = start - alignment * (c->viewportExtent() - extent);
    if (duration.count() > 0) {
      auto move = c->animateTo(target, duration, curve);
      co_await move;
      if (!(lazy = lazyOf(list))) co_return;  // the list went while it moved
    } else {
      c->jumpTo(target);
    }
    // The estimate may overshoot what the list can scroll yet: the next frame measures more.
    auto frame = afterNextFrame(lazy->root());
    co_await frame;
  }
}

}  // namespace

Task<void> ensureItemVisible(const GlobalKey& list, int index, double alignment, Duration duration,
                             Curve curve) {
  GlobalKey key = list;
  return revealItem(key, index, alignment, duration, curve);
}

}  // namespace quelvo
