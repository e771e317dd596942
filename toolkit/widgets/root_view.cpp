/*
 * Drives one widget tree through input and frames. Changes gather as dirty elements, post-frame
 * callbacks and running tickers, and requestFrame() keeps one timer armed for the earliest frame
 * they need. frame() then ticks, builds, lays out, runs callbacks and records the damage by which
 * paint() culls; each step relies on the ones before it. A press lives in a PointerTrack from down
 * to up or cancel: its hit path is fixed at the press, and movement and time decide between tap,
 * long press and drag. Handlers may change the tree, so boxes are held with an Alive token.
 */
#include "widgets/root_view.h"

#include <algorithm>
#include <deque>

#include "widgets/canvas.h"
#include "widgets/element.h"
#include "widgets/focus_stops.h"
#include "widgets/overlay.h"
#include "widgets/render.h"
#include "widgets/wheel_listener.h"

namespace quelvo {
namespace {
RootView* g_current = nullptr;
constexpr double kTouchSlop = 8;
constexpr Duration kLongPress{500};
constexpr Duration kVelocityWindow{100};
}  // namespace

Ticker::~Ticker() { stop(); }

// Attaches to the root that is current now and stays with it until stop(). With no root the ticker
// stays inactive, so a later start() tries again; on an active ticker the call changes nothing and
// the clock runs on.
void Ticker::start() {
  if (root_) return;
  root_ = RootView::current();
  if (!root_) return;
  start_ = scheduler().now();
  // Without a last tick dueAt() is true, so a restarted loop ticks on its first frame whatever its
  // pace.
  lastTick_.reset();
  root_->addTicker(this);
}

void Ticker::stop() {
  if (!root_) return;
  root_->removeTicker(this);
  root_ = nullptr;
}

// Half a frame of tolerance keeps a paced loop from slipping to the next frame when a timer comes
// slightly early: with a pace of 100 it is due from 92 on, as half of 16 is 8. Tickers that do not
// loop ignore the pace.
bool Ticker::dueAt(MonoTime now) const {
  return !looping_ || pace_.count() <= 0 || !lastTick_ ||
         now - *lastTick_ + RootView::kFrameInterval / 2 >= pace_;
}

void Ticker::tick(MonoTime now) {
  lastTick_ = now;
  // The call runs on a copy and touches no member afterwards, so the callback may stop or destroy
  // this ticker.
  auto fn = onTick_;
  fn(std::chrono::duration_cast<Duration>(now - start_));
}

// One press, from pointerDown() until it is released, cancelled or replaced. The long-press timer
// belongs to it and so ends with it.
struct RootView::PointerTrack {
  struct Target {
    RenderBox* box = nullptr;
    Alive alive;
    // Null once the box is gone, so handlers have to be fetched again after a callback that may
    // have removed it.
    GestureHandlers* handlers() const { return alive && box ? box->gestures() : nullptr; }
  };
  Target tap, drag;
  std::vector<Target> path;
  Offset start, last;
  PointerKind kind = PointerKind::mouse;
  bool dragging = false;
  // Set when movement passes the slop or a long press fires; from then on the release no longer
  // counts as a tap.
  bool tapCancelled = false;
  std::deque<std::pair<MonoTime, Offset>> samples;
  ScopedTimer longPress;
};

RootView::RootView() : focus_(*this) {
  // Roots stack: the newest becomes current, and the one before it is remembered so that the
  // destructor can put it back.
  previous_ = g_current;
  g_current = this;
  // What shows focus, and the semantics' focused flags, may be outside any rebuilt element.
  focusChanged_ = focus_.addListener([this] { scheduleFrame(); });
  focus_.traverse = [this](bool backwards) { return traverseFocusStops(*this, backwards); };
  focus_.arrows = [this](const KeyEvent& e) { return moveFocusWithinGroup(*this, e); };
}

RootView::~RootView() {
  focusChanged_.reset();
  frameTimer_.cancel();
  pointer_.reset();
  tooltip_.reset();
  if (root_) root_->unmount();
  root_.reset();
  // stop() erases the ticker from tickers_, so the loop walks a copy. A ticker that outlives the
  // root is left inactive rather than pointing at it.
  for (auto* t : std::set<Ticker*>(tickers_)) t->stop();
  if (g_current == this) g_current = previous_;
}

RootView* RootView::current() { return g_current; }

Widget RootView::wrap() const {
  return Provide(media_, Provide(locale_, Overlay({appEntry_}, Key("root-overlay"))));
}

OverlayState* RootView::overlay() const {
  OverlayState* found = nullptr;
  // Parents are visited before their children, so the root's own overlay is found before one
  // nested inside the app.
  std::function<void(Element&)> walk = [&](Element& e) {
    if (found) return;
    if (auto* se = dynamic_cast<StatefulElement*>(&e))
      if ((found = dynamic_cast<OverlayState*>(&se->state()))) return;
    e.visitChildren(walk);
  };
  if (root_) walk(*root_);
  return found;
}

void RootView::mount(Widget root) {
  app_ = std::move(root);
  if (!appEntry_)
    appEntry_ = std::make_shared<OverlayEntry>([this](BuildContext&) { return app_; }, true);
  // The entry's builder reads app_ when it runs, so a new app shows only once the entry is built
  // again; the entry itself stays the same across mounts.
  appEntry_->markNeedsBuild();
  if (root_) {
    // A new root reconciles with the current tree, as any rebuild does.
    root_->update(wrap());
  } else {
    root_ = wrap()->createElement();
    root_->mount(nullptr, *this);
  }
  scheduleFrame();
}

void RootView::setMedia(const MediaData& media) {
  if (media == media_) return;
  media_ = media;
  if (root_) root_->update(wrap());
  scheduleFrame();
}

void RootView::setLocale(const LocaleData& locale) {
  if (locale == locale_) return;
  locale_ = locale;
  if (root_) root_->update(wrap());
  scheduleFrame();
}

// Unlike scheduleFrame() this does not invalidate everything: noteRebuild() later decides how much
// the rebuild damages, which is what lets an animation inside a boundary repaint alone.
void RootView::markDirty(Element* e) {
  dirty_.insert(e);
  requestFrame();
}

// dirty_ holds bare pointers, so an element must leave it before it is destroyed, or buildDirty()
// would read freed memory.
void RootView::forget(Element* e) { dirty_.erase(e); }

void RootView::rebuildAll() {
  std::function<void(Element&)> mark = [&](Element& e) {
    e.markNeedsBuild();
    e.visitChildren(mark);
  };
  if (root_) mark(*root_);
  damageTracker_.invalidateAll();
}

// Added while frame() ticks or builds, the callback still runs in that frame; added by another
// post-frame callback, it waits for the next one.
void RootView::addPostFrameCallback(std::function<void()> fn) {
  postFrame_.push_back(std::move(fn));
  requestFrame();
}

void RootView::addTicker(Ticker* t) {
  tickers_.insert(t);
  requestFrame();
}

void RootView::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (shown_) {
    if (!tickers_.empty()) requestFrame(!hasFiniteTickers());
  } else if (frameTimer_.active() && dirty_.empty() && postFrame_.empty() && !hasFiniteTickers()) {
    frameTimer_.cancel();  // it was only the loops'
  }
}

void RootView::removeTicker(Ticker* t) { tickers_.erase(t); }

Duration RootView::loopPace() const {
  // The quickest loop sets it: frames between a paced loop's ticks would change nothing.
  std::optional<Duration> pace;
  for (const Ticker* t : tickers_) {
    if (!t->looping()) continue;
    // A pace can slow a loop but not push it past the host's interval: at an interval of 33, paces
    // of 0 and 100 give 33 and 100, and the frames come every 33.
    const Duration p = std::max(t->pace(), loopFrameInterval_);
    pace = pace ? std::min(*pace, p) : p;
  }
  return pace.value_or(loopFrameInterval_);
}

bool RootView::hasFiniteTickers() const {
  return std::any_of(tickers_.begin(), tickers_.end(), [](Ticker* t) { return !t->looping(); });
}

void RootView::scheduleFrame() {
  damageTracker_.invalidateAll();
  requestFrame();
}

void RootView::requestFrame(bool loopsOnly) {
  // frame() looks at what is still pending when it ends and asks again itself.
  if (inFrame_) return;
  const Duration interval = loopsOnly ? loopPace() : kFrameInterval;
  if (frameTimer_.active()) {
    if (frameTimerInterval_ <= interval) return;
    frameTimer_.cancel();  // a looping frame waits; this wants one sooner
  }
  auto since = std::chrono::duration_cast<Duration>(scheduler().now() - lastFrame_);
  // The wait counts from the start of the last frame: 10 after it, an ordinary request waits 6
  // more and one for loops at 33 waits 23. The very first frame does not wait.
  Duration delay = frames_ == 0 ? Duration(0) : std::max(Duration(0), interval - since);
  frameTimerInterval_ = interval;
  frameTimer_ = scheduler().after(delay, [this] { frame(); });
}

void RootView::buildDirty() {
  // Parents first, so a child rebuilt by its parent is not built twice.
  while (!dirty_.empty()) {
    // Rebuilding can mark further elements, which the outer loop picks up in another batch, so
    // layout starts with nothing dirty.
    std::vector<Element*> batch(dirty_.begin(), dirty_.end());
    std::sort(batch.begin(), batch.end(),
              [](Element* a, Element* b) { return a->depth() < b->depth(); });
    for (auto* e : batch) {
      if (!dirty_.count(e)) continue;  // unmounted or built by an ancestor meanwhile
      // Erased before the rebuild, so that an element marked again while it builds is kept for the
      // next batch.
      dirty_.erase(e);
      damageTracker_.noteRebuild(*e);
      e->rebuild();
    }
  }
}

RenderBox* RootView::hitTestRoot() const { return root_ ? root_->renderObject() : nullptr; }

void RootView::frame() {
  frameTimer_.cancel();
  inFrame_ = true;
  MonoTime now = scheduler().now();
  // A tick may stop or destroy other tickers, hence the copy and the check that each is still
  // registered before it is touched.
  for (auto* t : std::vector<Ticker*>(tickers_.begin(), tickers_.end()))
    if (tickers_.count(t) && (shown_ || !t->looping()) && t->dueAt(now)) t->tick(now);
  if (root_) {
    buildDirty();
    // When only painters inside repaint boundaries rebuilt, the rest of the tree keeps its
    // layout; a post-frame callback may measure anything, so it gets a whole layout.
    if (!postFrame_.empty() || !damageTracker_.layoutBoundariesOnly())
      damageTracker_.layoutAll(*root_, media_.size);
  }
  // Taken out before they run, so callbacks that add new ones do not change the list being walked.
  auto callbacks = std::move(postFrame_);
  postFrame_.clear();
  // What a callback changes directly is unknown.
  if (!callbacks.empty()) damageTracker_.invalidateAll();
  for (auto& cb : callbacks) cb();
  // Has to follow the callbacks, whose invalidateAll() must count towards this frame's damage.
  damage_ = damageTracker_.finish(hitTestRoot());
  if (damageTracker_.semanticsMayHaveChanged()) ++semanticsRevision_;
  lastFrame_ = now;
  ++frames_;
  inFrame_ = false;
  if (root_ && !firstFrameSent_) {
    firstFrameSent_ = true;
    if (onFirstFrame) onFirstFrame();
  }
  if (onNeedsPaint) onNeedsPaint();
  if (!dirty_.empty() || !postFrame_.empty())
    requestFrame();
  else if (shown_ ? !tickers_.empty() : hasFiniteTickers())
    requestFrame(!hasFiniteTickers());
}

void RootView::paint(Canvas& canvas) {
  auto* r = hitTestRoot();
  if (!r) return;
  // After a full frame nothing may be culled; after a partial one, boxes away from the clip can be
  // skipped.
  canvas.setCulling(!damage_.full);
  r->paint(canvas);
  canvas.setCulling(false);
  if (canvas.wantsSemantics()) return;
  // The keyboard's focus ring, over everything: the focused control is always on the top route.
  if (auto ring = focusRingRect(*this)) {
    constexpr double kGap = 2, kWidth = 2, kRadius = 8;
    // A 100 x 40 control at (10, 10) gets an outline of 104 x 44 at (8, 8).
    const Rect around{ring->x - kGap, ring->y - kGap, ring->width + 2 * kGap,
                      ring->height + 2 * kGap};
    Path outline;
    outline.addRoundedRect(around, BorderRadius::circular(kRadius));
    canvas.drawPath(outline,
                    Paint{.color = kFocusRingColor, .stroke = true, .strokeWidth = kWidth});
  }
}

void RootView::pointerDown(Offset at, PointerKind kind) {
  damageTracker_.invalidateAll();
  hideTooltip();
  focus_.noteInput(true);
  pointer_ = std::make_unique<PointerTrack>();
  auto& p = *pointer_;
  p.start = p.last = at;
  p.kind = kind;
  lastDown_ = at;
  p.samples.push_back({scheduler().now(), at});
  std::vector<RenderBox*> path;
  if (auto* r = hitTestRoot()) r->hitTest(path, at);
  for (auto* box : path) {
    p.path.push_back({box, box->alive()});
    auto* g = box->gestures();
    // The path runs from the deepest box outwards, so the innermost one that takes taps wins.
    if (g && g->hasTap() && !p.tap.box) p.tap = {box, box->alive()};
  }
  sendPointer(PointerEvent::Phase::down, at);
  if (!pointer_) return;
  if (auto* g = p.tap.handlers()) {
    if (auto fn = g->onTapDown) fn(at - p.tap.box->globalOffset());
    if (g->onLongPress) {
      p.longPress = scheduler().after(kLongPress, [this] {
        if (!pointer_ || pointer_->dragging || pointer_->tapCancelled) return;
        // Marked first, so the release after a long press does not also tap. The handlers are
        // fetched again after onTapCancel, which may have removed the box.
        pointer_->tapCancelled = true;
        if (auto* h = pointer_->tap.handlers()) {
          if (auto c = h->onTapCancel) c();
          if (auto* h2 = pointer_->tap.handlers())
            if (auto fn = h2->onLongPress) fn();
        }
      });
    }
  }
}

void RootView::pointerMove(Offset at) {
  damageTracker_.invalidateAll();
  if (!pointer_) return;
  auto& p = *pointer_;
  Offset delta = at - p.last;
  p.last = at;
  sendPointer(PointerEvent::Phase::move, at);
  if (!pointer_) return;
  for (auto& t : std::vector<PointerTrack::Target>(p.path))
    if (auto* g = t.handlers())
      if (auto fn = g->onPointerMove) fn(delta);
  if (!pointer_) return;
  MonoTime now = scheduler().now();
  p.samples.push_back({now, at});
  while (p.samples.size() > 2 && now - p.samples.front().first > kVelocityWindow)
    p.samples.pop_front();
  if (!p.dragging) {
    Offset total = at - p.start;
    if (total.distance() <= kTouchSlop) return;
    // An exact diagonal counts as vertical: (6, 6) is about 8.5 px long, past the slop of 8, and
    // looks for a vertical drag.
    bool vertical = std::abs(total.y) >= std::abs(total.x);
    using A = GestureHandlers::DragAxis;
    std::optional<PointerTrack::Target> textDrag;
    for (auto& t : p.path) {
      auto* g = t.handlers();
      if (!g || g->dragAxis == A::none) continue;
      if (g->dragAxis == A::text) {
        if (!vertical) {
          p.drag = t;
          break;
        }
        // The innermost text is remembered while the search goes on outwards for something that
        // scrolls vertically.
        if (!textDrag) textDrag = t;
        continue;
      }
      if (g->dragAxis == A::free ||
          (vertical ? g->dragAxis == A::vertical : g->dragAxis == A::horizontal)) {
        p.drag = t;
        break;
      }
    }
    // Up or down over selectable text scrolls what scrolls that way, and selects otherwise.
    if (!p.drag.box && textDrag) p.drag = *textDrag;
    if (!p.tapCancelled) {
      p.tapCancelled = true;
      if (auto* g = p.tap.handlers())
        if (auto fn = g->onTapCancel) fn();
    }
    // With no taker the press stays undecided, and each later move beyond the slop searches again
    // with the direction it has by then.
    if (!p.drag.box) return;
    p.dragging = true;
    // The first update carries the whole way from the press, so the slop is not lost: moves to 5
    // and then 10 px deliver 10, not 5.
    delta = total;
    if (auto* g = p.drag.handlers())
      if (auto fn = g->onDragStart) fn(p.start);
  }
  if (auto* g = p.drag.handlers()) {
    using A = GestureHandlers::DragAxis;
    Offset d = g->dragAxis == A::vertical     ? Offset{0, delta.y}
               : g->dragAxis == A::horizontal ? Offset{delta.x, 0}
                                              : delta;
    if (auto fn = g->onDragUpdate) fn(d);
  }
}

void RootView::pointerUp(Offset at, std::optional<Offset> velocity) {
  damageTracker_.invalidateAll();
  if (!pointer_) return;
  if (!(at == pointer_->last)) pointerMove(at);
  sendPointer(PointerEvent::Phase::up, at);
  if (!pointer_) return;
  // Taken out of pointer_ first, so the handlers below can begin a new press without destroying
  // the one being finished.
  auto track = std::move(pointer_);
  auto& p = *track;
  if (p.dragging) {
    Offset v = velocity.value_or(Offset{});
    if (!velocity && p.samples.size() >= 2) {
      auto& [t0, o0] = p.samples.front();
      auto& [t1, o1] = p.samples.back();
      double secs = std::chrono::duration<double>(t1 - t0).count();
      // Measured from the oldest kept sample to the newest: 50 px in 0.1 s gives 500 px/s. Samples
      // with the same time leave it at zero.
      if (secs > 0) v = (o1 - o0) * (1.0 / secs);
    }
    if (auto* g = p.drag.handlers()) {
      using A = GestureHandlers::DragAxis;
      if (g->dragAxis == A::vertical) v.x = 0;
      if (g->dragAxis == A::horizontal) v.y = 0;
      if (auto fn = g->onDragEnd) fn(v);
    }
    return;
  }
  if (p.tapCancelled) return;
  if (auto* g = p.tap.handlers()) {
    auto up = g->onTapUp;
    auto tap = g->onTap;
    if (up) up();
    // onTapUp may have removed the box, and then the tap is dropped.
    if (tap && p.tap.handlers()) tap();
  }
}

void RootView::pointerCancel() {
  damageTracker_.invalidateAll();
  if (!pointer_) return;
  sendPointer(PointerEvent::Phase::cancel, pointer_->last);
  if (!pointer_) return;
  // A cancelled drag still gets its onDragEnd, at zero velocity, so that each started drag is
  // closed; a press not yet dragging gets onTapCancel unless it had one.
  auto track = std::move(pointer_);
  if (track->dragging) {
    if (auto* g = track->drag.handlers())
      if (auto fn = g->onDragEnd) fn({});
  } else if (!track->tapCancelled) {
    if (auto* g = track->tap.handlers())
      if (auto fn = g->onTapCancel) fn();
  }
}

void RootView::pointerScroll(Offset at, Offset delta) {
  damageTracker_.invalidateAll();
  hideTooltip();
  std::vector<RenderBox*> path;
  if (auto* r = hitTestRoot()) r->hitTest(path, at);
  // A box that steps by the wheel (a sheet between its stops) answers before the scrollables in
  // it; a wheel it leaves scrolls the nearest scrollable as a drag would.
  for (auto* box : path) {
    auto* w = dynamic_cast<RenderWheelListener*>(box);
    if (!w || !w->onWheel) continue;
    auto fn = w->onWheel;
    if (fn(delta)) return;
  }
  bool vertical = std::abs(delta.y) >= std::abs(delta.x);
  using A = GestureHandlers::DragAxis;
  for (auto* box : path) {
    auto* g = box->gestures();
    if (!g || !(vertical ? g->dragAxis == A::vertical : g->dragAxis == A::horizontal)) continue;
    auto alive = box->alive();
    auto start = g->onDragStart, update = g->onDragUpdate, end = g->onDragEnd;
    if (start) start(at);
    // Scrolling towards the end moves the content backwards, so a wheel delta of 30 acts as a drag
    // of -30.
    if (alive && update) update(delta * -1);
    if (alive && end) end({});
    return;
  }
}

bool RootView::dispatchKey(const KeyEvent& e) {
  damageTracker_.invalidateAll();
  hideTooltip();
  // A typed key brings the focus highlights back; a paste or a back press may come from a pointer.
  if (e.down && e.key != "Paste" && e.key != "GoBack") focus_.noteInput(false);
  if (e.down) {
    // A copy: an observer may remove itself or others.
    auto observers = *keyObservers_;
    for (auto& [id, fn] : observers)
      if (keyObservers_->count(id)) fn(e);
  }
  return focus_.dispatch(e);
}

void RootView::sendPointer(PointerEvent::Phase phase, Offset at) {
  // Copied because a handler may cancel or replace the press while the loop runs.
  auto targets = pointer_->path;
  const PointerKind kind = pointer_->kind;
  for (auto& t : targets) {
    auto* g = t.handlers();
    if (!g || !g->onPointer) continue;
    auto fn = g->onPointer;
    fn(PointerEvent{phase, at - t.box->globalOffset(), kind, 1});
  }
}

Subscription RootView::addKeyObserver(std::function<void(const KeyEvent&)> observer) {
  int id = nextKeyObserver_++;
  (*keyObservers_)[id] = std::move(observer);
  // The weak pointer lets a subscription outlive the root: its removal then does nothing. Ids are
  // not reused, so it cannot remove a later observer.
  return Subscription([weak = std::weak_ptr<KeyObservers>(keyObservers_), id] {
    if (auto observers = weak.lock()) observers->erase(id);
  });
}

namespace {
// The deepest handler of a button on the hit path at a point, and the point in its coordinates.
void sendButton(RenderBox* root, Offset at, std::function<void(Offset)> GestureHandlers::*which) {
  std::vector<RenderBox*> path;
  if (root) root->hitTest(path, at);
  for (auto* box : path) {
    auto* g = box->gestures();
    if (!g || !(g->*which)) continue;
    auto fn = g->*which;
    fn(at - box->globalOffset());
    return;
  }
}
}  // namespace

void RootView::secondaryTap(Offset at) {
  damageTracker_.invalidateAll();
  hideTooltip();
  // Ends a primary press still held, so that its release does not tap as well.
  pointerCancel();
  sendButton(hitTestRoot(), at, &GestureHandlers::onSecondaryTap);
}

void RootView::middleTap(Offset at) {
  damageTracker_.invalidateAll();
  hideTooltip();
  pointerCancel();
  sendButton(hitTestRoot(), at, &GestureHandlers::onMiddleTap);
}

bool RootView::backButton() { return dispatchKey(KeyEvent{.key = "GoBack", .synthesized = true}); }

}  // namespace quelvo
