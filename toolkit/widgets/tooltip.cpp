// Hover tooltips: a render object that names a tooltip shows it in the root overlay once the
// pointer has rested on it for a moment; a press, a key, the wheel or the pointer moving off hides
// it.
#include <algorithm>

#include "widgets/basic.h"
#include "widgets/overlay.h"
#include "widgets/paragraph.h"
#include "widgets/render.h"
#include "widgets/root_view.h"
#include "widgets/text.h"

namespace quelvo {

// One hover over one box: first a waiting timer, then the entry it put in the overlay. box is a
// bare pointer and may be used only while alive holds.
struct RootView::TooltipTrack {
  RenderBox* box = nullptr;
  Alive alive;
  Offset at;
  ScopedTimer timer;
  std::shared_ptr<OverlayEntry> entry;
  // Ends either stage, so resetting tooltip_ is enough both to call off a waiting tooltip and to
  // take down a shown one.
  ~TooltipTrack() {
    timer.cancel();
    if (entry) entry->remove();
  }
};

namespace {

constexpr double kTooltipGap = 18;  // below the pointer
constexpr double kTooltipMargin = 8;

Widget tooltipBox(const std::string& text, Offset at, Size window) {
  TextStyle style{.size = 12.0, .color = Colors::white};
  // The 16 is the container's padding of 8 on both sides.
  double width = measureTextWidth(text, style) + 16;
  width = std::min(width, std::max(0.0, window.width - 2 * kTooltipMargin));
  // Centres the box on the pointer but keeps it inside the margins: 100 wide at x 790 in an 800 px
  // window, it starts at 692 and not 740. The inner max keeps the upper bound from falling below
  // the lower one, which std::clamp requires.
  double left = std::clamp(at.x - width / 2, kTooltipMargin,
                           std::max(kTooltipMargin, window.width - width - kTooltipMargin));
  double top = at.y + kTooltipGap;
  // Near the bottom edge the box goes above the pointer: at y 590 in a 600 px window, top changes
  // from 608 to 548.
  if (top + 32 > window.height) top = std::max(0.0, at.y - kTooltipGap - 24);
  return IgnorePointer(Stack(
      {Positioned(
          {.key = Key("tooltip"),
           .left = left,
           .top = top,
           .width = width,
           .child = Container({.padding = EdgeInsets::symmetric(8, 4),
                               .decoration = BoxDecoration{.color = Color::argb(0xe6303036),
                                                           .radius = BorderRadius::circular(6)},
                               .child = Text(text, {.style = style})})})},
      {.fit = StackFit::expand}));
}

}  // namespace

void RootView::hideTooltip() { tooltip_.reset(); }

void RootView::pointerExit() {
  hideTooltip();
  setMouseCursor({});
}

void RootView::setMouseCursor(const std::string& cursor) {
  // The callback hears only of changes, though hovering calls this on every move.
  if (cursor == cursor_) return;
  cursor_ = cursor;
  if (auto fn = onMouseCursor) fn(cursor_);
}

void RootView::pointerHover(Offset at) {
  if (pointer_) return;  // a press is in progress
  std::vector<RenderBox*> path;
  if (auto* r = hitTestRoot()) r->hitTest(path, at);
  std::string cursor;
  for (auto* box : path)
    if (cursor = box->mouseCursor(); !cursor.empty()) break;
  setMouseCursor(cursor);
  RenderBox* target = nullptr;
  for (auto* box : path)
    if (!box->tooltip().empty()) {
      target = box;
      break;
    }
  if (!target) return hideTooltip();
  // Moving within the same box neither restarts the delay nor moves the tooltip from where the
  // pointer came in.
  if (tooltip_ && tooltip_->box == target && tooltip_->alive) return;
  hideTooltip();
  tooltip_ = {new TooltipTrack, [](TooltipTrack* t) { delete t; }};
  tooltip_->box = target;
  tooltip_->alive = target->alive();
  tooltip_->at = at;
  tooltip_->timer = scheduler().after(kTooltipDelay, [this] {
    auto* t = tooltip_.get();
    OverlayState* o = overlay();
    // alive is checked before box is touched, since the box may have gone during the delay.
    if (!t || !t->alive || !o) return;
    // Read now and not at hover time, so a text changed meanwhile shows as it is.
    std::string text = t->box->tooltip();
    if (text.empty()) return;
    Offset where = t->at;
    Size window = media_.size;
    t->entry = std::make_shared<OverlayEntry>(
        [text, where, window](BuildContext&) { return tooltipBox(text, where, window); });
    o->insert(t->entry);
  });
}

}  // namespace quelvo
