#pragma once
// Render objects: box layout in logical pixels, painting onto a Canvas and hit testing. The tree is
// relinked from the elements every frame; a render object only owns its own state.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/lifetime.h"
#include "widgets/geometry.h"

namespace quelvo {

class Canvas;
class Element;

// Where a pointer event came from (the source device of the event).
enum class PointerKind { mouse, touch, pen, unknown };
const char* pointerKindName(PointerKind kind);  // "mouse", "touch", "pen", "unknown"

struct PointerEvent {
  enum class Phase { down, move, up, cancel } phase = Phase::down;
  Offset position;  // in the receiver's coordinates
  PointerKind kind = PointerKind::mouse;
  int button = 1;
};

// What a render object does with pointers. Handlers are looked up on the hit path, deepest first.
struct GestureHandlers {
  std::function<void(Offset)> onTapDown;
  std::function<void()> onTapUp;
  std::function<void()> onTap;
  std::function<void()> onTapCancel;
  std::function<void()> onLongPress;
  // Drags: the axis the handler accepts; none for no dragging.
  // text: a selection drag, taken at once when it starts sideways and, when it starts up or down,
  // only if nothing else on the path scrolls that way; it then moves freely.
  enum class DragAxis { none, horizontal, vertical, free, text } dragAxis = DragAxis::none;
  std::function<void(Offset)> onDragStart;
  std::function<void(Offset delta)> onDragUpdate;
  std::function<void(Offset velocity)> onDragEnd;  // logical px per second
  // The secondary (right) and middle mouse buttons, at a local point.
  std::function<void(Offset)> onSecondaryTap;
  std::function<void(Offset)> onMiddleTap;
  // Every move of a press that began over this object, while the press lasts; takes nothing, so
  // taps and drags below and above still happen.
  std::function<void(Offset delta)> onPointerMove;
  // Every down, move, up and cancel of a press that began over this object; takes nothing.
  std::function<void(const PointerEvent&)> onPointer;
  bool hasTap() const { return onTap || onTapDown || onTapUp || onLongPress; }
};

class RenderBox {
 public:
  virtual ~RenderBox() = default;

  // Lays out for c and answers the size (clamped to c).
  Size layout(const Constraints& c);
  virtual void paint(Canvas& canvas);
  // Adds this object and the hit descendants to path (deepest first); answers whether it was hit.
  virtual bool hitTest(std::vector<RenderBox*>& path, Offset local);

  // The offset of this object in its parent's coordinates, set by the parent's layout.
  Offset offset;
  Size size;
  // What this object and its descendants cover, in its own coordinates (set before a partial
  // repaint, which culls by it).
  Rect paintExtent;
  Constraints constraints;
  RenderBox* parent = nullptr;
  std::vector<RenderBox*> children;
  Element* element = nullptr;

  Offset globalOffset() const;
  Rect globalRect() const { return Rect::fromOffsetSize(globalOffset(), size); }
  // A token that turns false when this object dies (pointer routing keeps it across frames).
  Alive alive() const { return guard_.token(); }

  virtual GestureHandlers* gestures() { return nullptr; }
  // Inspection hooks for the tester.
  virtual std::string debugText() const { return {}; }
  virtual std::optional<Color> debugColor() const { return std::nullopt; }
  virtual double debugOpacity() const { return 1.0; }
  virtual std::optional<bool> debugEnabled() const { return std::nullopt; }
  // An accessible label (a tooltip or semantic text).
  virtual std::string debugLabel() const { return {}; }
  // The text shown while the pointer rests on this object (empty: none).
  virtual std::string tooltip() const { return {}; }
  // The pointer's shape over this object (a CSS cursor name such as "ns-resize"; empty: the
  // default).
  virtual std::string mouseCursor() const { return {}; }

 protected:
  virtual Size performLayout(const Constraints& c);
  virtual bool hitSelf(Offset local) const {
    (void)local;
    return false;
  }
  void paintChildren(Canvas& canvas);
  void paintChild(Canvas& canvas, RenderBox& child);
  RenderBox* onlyChild() const { return children.empty() ? nullptr : children.front(); }

 private:
  LifetimeGuard guard_;
};

// How many render objects were painted (culled ones are not) since start.
size_t paintedBoxes();
// How many times render objects were laid out since start.
size_t laidOutBoxes();

}  // namespace quelvo
