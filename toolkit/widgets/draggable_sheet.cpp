/*
 * Sizes a sheet as a share of its parent's height and moves it by drag, wheel, Escape or
 * controller. Every change of size after initState passes through setSize, which clamps, rebuilds
 * and then tells the callback and the controller's listeners. drag takes what the sheet can use of
 * a movement and returns the rest for the inner list; release then settles on a stop if snapping
 * is on. A single ticker animates at a time, and stopAnimation ends it and completes its task,
 * whether it arrived or was interrupted.
 */
#include "widgets/draggable_sheet.h"

#include <algorithm>
#include <cmath>

#include "widgets/basic.h"
#include "widgets/root_view.h"
#include "widgets/route.h"
#include "widgets/wheel_listener.h"

namespace quelvo {
namespace {
constexpr double kOpenSlack = 0.005;  // a sheet this close to its smallest size is closed
constexpr Duration kEscapeCloseDuration{300};
}  // namespace

DraggableSheetController::~DraggableSheetController() {
  // The sheet's handle on it turns null by itself (Borrowed).
  if (sheet_) sheet_->stopAnimation();
}
double DraggableSheetController::size() const { return sheet_ ? sheet_->size() : 0; }
double DraggableSheetController::sizeToPixels(double s) const {
  return sheet_ ? s * sheet_->available() : 0;
}
double DraggableSheetController::pixelsToSize(double px) const {
  // The height is 0 until the first layout, and dividing by it is avoided.
  return sheet_ && sheet_->available() > 0 ? px / sheet_->available() : 0;
}
void DraggableSheetController::jumpTo(double s) {
  if (!sheet_) return;
  // A running animation would overwrite the new size on its next tick.
  sheet_->stopAnimation();
  sheet_->setSize(s);
}
Task<void> DraggableSheetController::animateTo(double s, Duration d, Curve c) {
  if (!sheet_) return readyTask();
  return sheet_->animateTo(s, d, std::move(c));
}

void DraggableSheetState::initState() {
  size_ = clampSize(widget().o.initialSize);
  bindController(widget().o.controller);
  inner_.onDragDelta = [this](double delta) {
    // Downwards the list first scrolls back to its top; what is left moves the sheet.
    double forList = delta > 0 ? std::min(delta, std::max(0.0, inner_.offset())) : 0;
    // With the list at offset 30 and a delta of 50, the list keeps 30 and the sheet is offered 20.
    // What the sheet cannot use is added back.
    return forList + drag(delta - forList, true);
  };
  inner_.onDragRelease = [this](double v) { return release(v); };
  // Escape closes an open sheet of the page on top, as its handle would.
  escape_ = context().root().focus().addKeyHandler([this](const KeyEvent& e) {
    if (!e.down || e.key != "Escape" || !mounted()) return false;
    const double min = widget().o.minSize;
    // A sheet already at its smallest leaves Escape unhandled.
    if (size_ <= min + kOpenSlack) return false;
    if (Route* route = routeAround(context()); route && !route->isCurrent()) return false;
    spawn(animateTo(min, kEscapeCloseDuration, Curves::easeInOut), "sheet closes on Escape");
    return true;
  });
}

void DraggableSheetState::didUpdateWidget(const DraggableSheetWidget&) {
  if (controller_ != widget().o.controller) bindController(widget().o.controller);
  double c = clampSize(size_);
  if (c != size_) setSize(c);
}

void DraggableSheetState::bindController(Borrowed<DraggableSheetController> c) {
  // detach clears the controller's pointer only if it still names this sheet, so a sheet leaving
  // late does not undo another one's attach.
  if (controller_) controller_->detach(this);
  controller_ = c;
  if (controller_) controller_->attach(this);
}

void DraggableSheetState::dispose() {
  escape_.reset();
  stopAnimation();
  bindController(nullptr);
}

double DraggableSheetState::clampSize(double s) const {
  const auto& o = widget().o;
  // std::clamp needs ordered bounds, so a maximum below the minimum is raised to it.
  return std::clamp(s, o.minSize, std::max(o.minSize, o.maxSize));
}

void DraggableSheetState::setSize(double s) {
  s = clampSize(s);
  // An unchanged size notifies nobody, so pushing against a limit causes no rebuilds.
  if (s == size_) return;
  size_ = s;
  setState();
  if (auto fn = widget().o.onSizeChanged) fn(s);
  if (controller_) controller_->notifyListeners();
}

void DraggableSheetState::stopAnimation() {
  if (ticker_) ticker_->stop();
  ticker_.reset();
  if (done_) {
    // The completer is moved out and done_ cleared before completing, so a waiter that starts
    // another animation finds a clean slot.
    auto d = std::move(*done_);
    done_.reset();
    d.complete();
  }
}

Task<void> DraggableSheetState::animateTo(double target, Duration duration, Curve curve) {
  stopAnimation();
  double from = size_, to = clampSize(target);
  // A zero duration must not reach the division in the ticker. Here the size is set at once and
  // the task is already complete.
  if (duration.count() <= 0 || from == to || reducedMotion(context())) {
    setSize(to);
    return readyTask();
  }
  done_.emplace();
  auto future = done_->future();
  MonoTime start = scheduler().now();
  ticker_ = std::make_unique<Ticker>([this, from, to, start, duration, curve](Duration) {
    double t = std::chrono::duration<double, std::milli>(scheduler().now() - start).count() /
               static_cast<double>(duration.count());
    // The last tick sets the target itself, free of rounding. Going from 0.5 to 1.0 in 200 ms with
    // a linear curve, 50 ms gives 0.625.
    setSize(t >= 1 ? to : from + (to - from) * curve(std::clamp(t, 0.0, 1.0)));
    // Stopping destroys the ticker whose callback is still running, so it is posted to run
    // afterwards, and skipped if the state has gone by then.
    if (t >= 1)
      scheduler().post([this, alive = alive()] {
        if (alive) stopAnimation();
      });
  });
  ticker_->start();
  return future;
}

std::vector<double> DraggableSheetState::stops() const {
  const auto& o = widget().o;
  std::vector<double> s{o.minSize, std::max(o.minSize, o.maxSize)};
  for (double v : o.snapSizes)
    if (v > o.minSize && v < o.maxSize) s.push_back(v);
  std::sort(s.begin(), s.end());
  // Nearly equal stops are merged, so equal limits give a single stop.
  s.erase(
      std::unique(s.begin(), s.end(), [](double a, double b) { return std::abs(a - b) < 1e-9; }),
      s.end());
  return s;
}

double DraggableSheetState::drag(double delta, bool listAtTop) {
  if (available_ <= 0 || delta == 0) return delta;
  // Upwards the sheet grows first; downwards the list scrolls back to its top first.
  if (delta > 0 && !listAtTop) return delta;
  stopAnimation();
  double before = size_;
  setSize(size_ - delta / available_);
  // At size 0.95 of 800 px, a delta of -80 asks for 1.05 and is clamped to 1.0: used is -40, and
  // the other -40 goes back to the caller.
  double used = (before - size_) * available_;
  if (used != 0) dragged_ = true;
  return delta - used;
}

bool DraggableSheetState::release(double velocity) {
  bool dragged = dragged_;
  // The flag is cleared on every release, so one drag settles the sheet at most once.
  dragged_ = false;
  if (!dragged) return false;
  const auto& o = widget().o;
  if (!o.snap) return true;
  auto s = stops();
  double target;
  if (std::abs(velocity) > o.flingVelocity) {
    // Upwards (negative velocity) to the next stop above, downwards to the next one below.
    if (velocity < 0) {
      // The small margin skips the stop the sheet is already on. With stops 0.25, 0.5 and 1.0 and
      // the sheet at 0.6, a fast upward release goes to 1.0 and a downward one to 0.5.
      auto it = std::upper_bound(s.begin(), s.end(), size_ + 1e-9);
      target = it == s.end() ? s.back() : *it;
    } else {
      auto it = std::lower_bound(s.begin(), s.end(), size_ - 1e-9);
      target = it == s.begin() ? s.front() : *std::prev(it);
    }
  } else {
    target = *std::min_element(s.begin(), s.end(), [&](double a, double b) {
      return std::abs(a - size_) < std::abs(b - size_);
    });
  }
  spawn(animateTo(target, o.snapDuration, Curves::easeOut), "sheet snap");
  return true;
}

Widget DraggableSheetState::build(BuildContext&) {
  return LayoutBuilder([this](BuildContext& c, const Constraints& k) {
    // An unbounded height counts as 0, which makes drag hand back the whole movement.
    available_ = std::isfinite(k.maxHeight) ? k.maxHeight : 0;
    GestureOptions g;
    g.dragAxis = GestureHandlers::DragAxis::vertical;
    g.onDragStart = [this](Offset) { stopAnimation(); };
    g.onDragUpdate = [this](Offset d) { drag(d.y, true); };
    g.onDragEnd = [this](Offset v) { release(v.y); };
    g.opaque = true;
    g.child = widget().o.builder ? widget().o.builder(c, inner_) : Widget(nullptr);
    // The wheel moves the sheet before its list, as a drag does: a snapping sheet steps to its
    // next stop (a touchpad's stream of small scrolls waits while it moves), a free one follows.
    auto onWheel = [this](Offset d) {
      if (d.y == 0 || std::abs(d.y) < std::abs(d.x)) return false;
      const bool listAtTop = !inner_.attached() || inner_.offset() <= 0;
      const auto& o = widget().o;
      if (!o.snap) {
        // The sign is flipped because a positive wheel delta grows the sheet, while a positive
        // finger delta shrinks it.
        const double rest = drag(-d.y, listAtTop);
        // No release follows a wheel step, so the mark drag left is removed here.
        dragged_ = false;
        return rest != -d.y;
      }
      if (ticker_) return true;
      const auto s = stops();
      std::optional<double> next;
      if (d.y > 0) {
        auto it = std::upper_bound(s.begin(), s.end(), size_ + 1e-3);
        if (it != s.end()) next = *it;
      } else if (listAtTop) {
        auto it = std::lower_bound(s.begin(), s.end(), size_ - 1e-3);
        if (it != s.begin()) next = *std::prev(it);
      }
      // With no stop left in that direction, the wheel event is declined.
      if (!next) return false;
      spawn(animateTo(*next, o.snapDuration, Curves::easeOut), "sheet wheel");
      return true;
    };
    return Align({.alignment = Alignment::bottomCenter(),
                  .child = SizedBox({.width = k.maxWidth,
                                     .height = size_ * available_,
                                     .child = WheelListener(std::move(onWheel),
                                                            GestureDetector(std::move(g)))})});
  });
}

std::unique_ptr<StateBase> DraggableSheetWidget::createState() const {
  return std::make_unique<DraggableSheetState>();
}
Widget DraggableSheet(DraggableSheetOptions options) {
  return withOptions<DraggableSheetWidget>(std::move(options));
}

}  // namespace quelvo
