/*
 * Carries a snack bar from its options to its closing reason. show and showQueued wrap the options
 * in a shared entry, start makes that entry current and arms its timer, and the buttons, swipe,
 * timeout and controller all end in closeEntry. A closing bar is either dropped at once or kept in
 * leaving_ until its animation has run back. build stacks the leaving bars and the current one
 * over the child, raised above insets and keep-clear areas.
 */
#include "widgets/snack_bar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/text.h"

namespace quelvo {
namespace {
SnackBarHostState* g_root = nullptr;
constexpr Duration kShowDuration{250};
constexpr Duration kHideDuration{200};
constexpr double kSwipeVelocity = 700;  // px/s
}  // namespace

// Shared between the host's lists and the controllers handed out. The entry's own timer and
// animation listener hold it weakly, since a strong reference there would make the entry keep
// itself alive.
struct SnackBarEntry {
  SnackBarOptions options;
  // A plain pointer that does not keep the host alive: test hostAlive before following it.
  SnackBarHostState* host = nullptr;
  Alive hostAlive;
  Completer<SnackBarClosedReason> done;
  // Goes from true to false once, before done completes. Closing paths test it, so the first
  // reason wins.
  bool open = true;
  ScopedTimer timer;
  AnimationController animation{kShowDuration};
  Subscription status;
  // Sideways drag so far in px, negative to the left; buildBar adds it to the bar's position.
  double swipe = 0;
  Key key;
};

void SnackBarController::close(SnackBarClosedReason reason) const {
  if (!entry_ || !entry_->open) return;
  if (entry_->hostAlive && entry_->host) entry_->host->closeEntry(entry_, reason, true);
}

bool SnackBarController::isOpen() const { return entry_ && entry_->open; }

Task<SnackBarClosedReason> SnackBarController::closed() const {
  // A default-made controller has no bar to wait for, so it answers at once instead of leaving the
  // caller waiting.
  if (!entry_) return readyTask(SnackBarClosedReason::remove);
  return entry_->done.future();
}

std::unique_ptr<StateBase> SnackBarHostWidget::createState() const {
  return std::make_unique<SnackBarHostState>();
}
Widget SnackBarHost(Widget child, bool root, Key key) {
  auto w = std::make_shared<SnackBarHostWidget>();
  w->child = std::move(child);
  w->root = root;
  w->key = std::move(key);
  return w;
}

void SnackBarHostState::initState() {
  if (widget().root) g_root = this;
}

void SnackBarHostState::dispose() {
  // A root host created later overwrites g_root, so an older one leaving must not clear the newer
  // one's registration.
  if (g_root == this) g_root = nullptr;
  // The queue is emptied before the current bar is closed; otherwise closeEntry could start the
  // next queued bar in a host that is going away.
  for (auto queued = std::move(queue_); auto& e : queued) {
    e->open = false;
    e->done.complete(SnackBarClosedReason::remove);
  }
  if (current_) closeEntry(current_, SnackBarClosedReason::remove, false);
  for (auto& e : leaving_) e->animation.stop();
  leaving_.clear();
}

bool SnackBarHostState::showing() const { return current_ != nullptr; }

std::optional<SnackBarOptions> SnackBarHostState::currentOptions() const {
  if (!current_) return std::nullopt;
  return current_->options;
}

std::shared_ptr<SnackBarEntry> SnackBarHostState::makeEntry(SnackBarOptions options) {
  static int serial = 0;
  auto e = std::make_shared<SnackBarEntry>();
  e->options = std::move(options);
  e->host = this;
  e->hostAlive = alive();
  // The key identifies the bar among the Stack's children. Bars without one get a process-wide
  // number, such as snack-1 and then snack-2, so two of them never share a key.
  e->key = e->options.key.empty() ? Key("snack-" + std::to_string(++serial)) : e->options.key;
  return e;
}

SnackBarController SnackBarHostState::show(SnackBarOptions options) {
  // The reason replaced matters here: with another one closeEntry would start the next queued bar
  // just before this one takes its place.
  if (current_) closeEntry(current_, SnackBarClosedReason::replaced, false);
  auto e = makeEntry(std::move(options));
  start(e);
  return SnackBarController(e);
}

SnackBarController SnackBarHostState::showQueued(SnackBarOptions options, bool* added) {
  if (added) *added = false;
  if (!options.key.empty()) {
    // A repeat gets a controller for the existing entry, and its new options are dropped. Bars in
    // leaving_ are not searched, so a key can be shown again while its old bar slides out.
    if (current_ && current_->options.key == options.key) return SnackBarController(current_);
    for (auto& q : queue_)
      if (q->options.key == options.key) return SnackBarController(q);
  }
  if (added) *added = true;
  auto e = makeEntry(std::move(options));
  if (current_)
    queue_.push_back(e);
  else
    start(e);
  return SnackBarController(e);
}

void SnackBarHostState::start(const std::shared_ptr<SnackBarEntry>& e) {
  if (reducedMotion(context())) e->animation.setDuration(Duration(0));
  std::weak_ptr<SnackBarEntry> weak = e;
  // A duration of zero or less arms no timer, and the bar stays until something else closes it.
  if (e->options.duration.count() > 0)
    e->timer = scheduler().after(e->options.duration, [this, weak, alive = alive()] {
      auto x = weak.lock();
      if (alive && x && x->open) closeEntry(x, SnackBarClosedReason::timeout, true);
    });
  e->animation.forward(0.0);
  current_ = e;
  setState();
}

// Closes a queued, current or already closed entry; the last is a no-op. The order is fixed: mark
// it closed, detach it from the queue or current_, animate or stop it, start the next bar, then
// complete done.
void SnackBarHostState::closeEntry(const std::shared_ptr<SnackBarEntry>& entry,
                                   SnackBarClosedReason reason, bool animate) {
  auto e = entry;  // entry may be current_, reset below
  if (!e->open) return;
  e->open = false;
  e->timer.cancel();
  if (auto q = std::find(queue_.begin(), queue_.end(), e); q != queue_.end()) {
    queue_.erase(q);  // never shown: nothing to animate
    e->done.complete(reason);
    return;
  }
  bool wasCurrent = current_ == e;
  // Cleared before the entry joins leaving_, so build does not list the same bar twice.
  if (wasCurrent) current_.reset();
  // context() is read only while mounted; an unmounted host or reduced motion takes the immediate
  // branch.
  if (animate && mounted() && !reducedMotion(context())) {
    leaving_.push_back(e);
    std::weak_ptr<SnackBarEntry> weak = e;
    e->animation.setDuration(kHideDuration);
    // dismissed arrives when the reverse run gets back to 0. Until then leaving_ keeps the entry,
    // and so its animation, alive.
    e->status = e->animation.addStatusListener([this, weak, alive = alive()](AnimationStatus s) {
      if (!alive || s != AnimationStatus::dismissed) return;
      auto x = weak.lock();
      if (!x) return;
      // Leave the list after this notification: the entry owns the notifier calling us.
      scheduler().post([this, x, alive] {
        if (!alive) return;
        leaving_.erase(std::remove(leaving_.begin(), leaving_.end(), x), leaving_.end());
        setState();
      });
    });
    e->animation.reverse();
  } else {
    e->animation.stop();
  }
  if (mounted()) setState();
  // The next queued one waits for a close, not for a replacement's arrival.
  if (wasCurrent && reason != SnackBarClosedReason::replaced && mounted() && !queue_.empty()) {
    auto next = queue_.front();
    queue_.erase(queue_.begin());
    start(next);
  }
  // Completed last, so current_ already holds the next queued bar, if one was started, when the
  // reason is given out.
  e->done.complete(reason);
}

void SnackBarHostState::removeCurrent(SnackBarClosedReason reason) {
  if (current_) closeEntry(current_, reason, false);
}

void SnackBarHostState::hideCurrent() {
  if (current_) closeEntry(current_, SnackBarClosedReason::hide, true);
}

// Builds one bar for the current value of its animation. It also runs for bars in leaving_, so the
// action and drag handlers test open and ignore input during the slide out.
Widget SnackBarHostState::buildBar(BuildContext& context, const std::shared_ptr<SnackBarEntry>& e) {
  const auto& o = e->options;
  const auto& theme = themeOf(context);
  Widgets row;
  row.push_back(Expanded(
      o.content ? o.content : Text(o.message, {.style = TextStyle{.color = Colors::white}})));
  std::weak_ptr<SnackBarEntry> weak = e;
  if (o.action) {
    auto onPressed = o.action->onPressed;
    row.push_back(TextButton({.key = Key("snack-bar-action"),
                              .label = o.action->label,
                              .onPressed =
                                  [this, weak, onPressed] {
                                    auto x = weak.lock();
                                    if (!x || !x->open) return;
                                    // Closing comes before onPressed, so a handler that shows
                                    // another bar finds this one already closed with the reason
                                    // action, not replaced.
                                    closeEntry(x, SnackBarClosedReason::action, true);
                                    if (onPressed) onPressed();
                                  },
                              .foreground = Color::lerp(theme.primary, Colors::white, 0.5)}));
  }
  if (o.showCloseIcon)
    row.push_back(IconButton({.key = Key("snack-bar-close"),
                              .icon = Icons::close,
                              .onPressed =
                                  [this, weak] {
                                    if (auto x = weak.lock())
                                      closeEntry(x, SnackBarClosedReason::dismiss, true);
                                  },
                              .tooltip = o.closeLabel,
                              .foreground = Colors::white}));
  Widget bar = Container(
      {.key = Key("snack-bar"),
       .padding = EdgeInsets::symmetric(16, 6),
       .decoration = BoxDecoration{.color = o.background.value_or(Color::rgb(0x323232)),
                                   .radius = BorderRadius::circular(8)},
       .child = ConstrainedBox({.minHeight = 36, .child = Row(std::move(row), {.spacing = 8})})});
  GestureOptions g;
  g.dragAxis = GestureHandlers::DragAxis::horizontal;
  g.onDragUpdate = [this, weak](Offset d) {
    if (auto x = weak.lock(); x && x->open) setState([&] { x->swipe += d.x; });
  };
  g.onDragEnd = [this, weak](Offset v) {
    auto x = weak.lock();
    if (!x || !x->open || !mounted()) return;
    double w = this->context().globalRect().width;
    // Either a fast fling or a long drag dismisses. In a host 360 px wide the drag must pass 120
    // px: 121 closes the bar, 120 lets it return. The w > 0 test stops a host without width from
    // treating the smallest drag as long enough.
    if (std::abs(v.x) > kSwipeVelocity || (w > 0 && std::abs(x->swipe) > w / 3)) {
      x->animation.stop();
      // Closed without animation: the bar disappears where the finger left it rather than sliding
      // down as well.
      closeEntry(x, SnackBarClosedReason::swipe, false);
    } else {
      setState([&] { x->swipe = 0; });
    }
  };
  g.opaque = true;
  g.child = std::move(bar);
  double v = e->animation.value();
  // At value 0 the bar is transparent and 24 px below its place; at 1 it is opaque and in place.
  // The same formula serves both directions.
  return Transform({.translate = {e->swipe, (1 - Curves::easeOut(v)) * 24},
                    .child = Opacity(v, GestureDetector(std::move(g)))});
}

namespace {

// The shown keep-clear areas, read when a host places its bars.
std::vector<const Element*>& keepClearAreas() {
  static std::vector<const Element*> areas;
  return areas;
}

class KeepClearWidget : public StatefulWidget {
 public:
  Widget child;
  std::unique_ptr<StateBase> createState() const override;
};

class KeepClearState : public State<KeepClearWidget> {
 public:
  void initState() override { keepClearAreas().push_back(&context()); }
  // The list holds unowned pointers that keepClearHeight follows, so an element must be removed
  // before it goes away.
  void dispose() override { std::erase(keepClearAreas(), &context()); }
  Widget build(BuildContext&) override { return widget().child; }
};

std::unique_ptr<StateBase> KeepClearWidget::createState() const {
  return std::make_unique<KeepClearState>();
}

// How far above the host's bottom edge the highest keep-clear area inside it starts, as the last
// layout left them.
double keepClearHeight(const Rect& host) {
  double height = 0;
  for (const Element* area : keepClearAreas()) {
    const Rect r = area->globalRect();
    // Skips areas without height and those that do not overlap the host; merely touching an edge
    // does not count as overlap.
    if (r.height <= 0 || r.bottom() <= host.top() || r.top() >= host.bottom() ||
        r.right() <= host.left() || r.left() >= host.right())
      continue;
    // With the host's bottom at 800, areas starting at 740 and 760 give 60 and 40, and the larger
    // wins.
    height = std::max(height, host.bottom() - r.top());
  }
  return height;
}

}  // namespace

Widget SnackBarKeepClear(Widget child, Key key) {
  auto w = std::make_shared<KeepClearWidget>();
  w->key = std::move(key);
  w->child = std::move(child);
  return w;
}

Widget SnackBarHostState::build(BuildContext& context) {
  const auto& media = mediaOf(context);
  const double clear = keepClearHeight(context.globalRect());
  Widgets children{widget().child};
  // Leaving bars come first, so the current one is painted over them.
  std::vector<std::shared_ptr<SnackBarEntry>> shown = leaving_;
  if (current_) shown.push_back(current_);
  for (auto& e : shown) {
    auto entry = e;
    children.push_back(
        Positioned({.key = e->key,
                    .left = 8,
                    .right = 8,
                    .bottom = 8 + std::max({media.viewInsets.bottom, media.padding.bottom, clear}),
                    .child = ListenableBuilder(e->animation, [this, entry](BuildContext& c) {
                      return buildBar(c, entry);
                    })}));
  }
  return Stack(std::move(children), {.fit = StackFit::expand});
}

// Prefers the nearest enclosing host and falls back to the root one. The answer is null when
// neither exists, so callers must check it.
SnackBarHostState* snackBarsOf(BuildContext& context) {
  if (auto* s = context.findAncestorState<SnackBarHostState>()) return s;
  return g_root;
}

SnackBarHostState* rootSnackBars() { return g_root; }

}  // namespace quelvo
