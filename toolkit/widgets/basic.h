/*
 * Gives callers the options structs, the widget classes that hold them and the functions that
 * build one from the other. A widget is only settings and children: createRender makes its render
 * box, updateRender copies the settings into it, and childWidgets hands over the children. A new
 * option therefore does nothing until the render box receives and reads it. The order of children
 * counts, as flexes and wraps place them in sequence.
 */
#pragma once
// Layout and decoration widgets: flex rows and columns, stacks, wraps, padding, sizing, alignment,
// opacity, transforms, visibility, decorated boxes, clips, gestures.
#include <optional>

#include "widgets/canvas.h"
#include "widgets/element.h"
#include "widgets/render.h"

namespace quelvo {

// Rows and columns handle all six values; Wrap handles center, end and spaceBetween, and treats
// the others as start.
enum class MainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
// stretch needs a bounded cross axis; without one the children keep their own size at the start
// side.
enum class CrossAxisAlignment { start, end, center, stretch };
// max fills the main axis only where it is bounded; otherwise the length follows the content, as
// with min.
enum class MainAxisSize { min, max };

struct FlexOptions {
  Key key;
  MainAxisAlignment mainAxisAlignment = MainAxisAlignment::start;
  CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
  MainAxisSize mainAxisSize = MainAxisSize::max;
  // The space alignments add free room to this gap, and a Spacer counts as a child with gaps of
  // its own.
  double spacing = 0;  // between children
  // Rows run right to left in a right-to-left locale unless set.
  std::optional<TextDirection> direction;
};

class FlexWidget : public RenderWidget {
 public:
  FlexWidget(Axis a, Widgets c, FlexOptions o);
  Axis axis;
  Widgets children;
  FlexOptions options;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return children; }
};

Widget Column(Widgets children, FlexOptions options = {});
Widget Row(Widgets children, FlexOptions options = {});

// A flex child that takes a share of the free space: tight (Expanded) or at most (Flexible).
class FlexibleWidget : public RenderWidget {
 public:
  // Weight among flexible siblings. At 0 or below the child takes no share and is laid out at its
  // natural length, like a fixed child.
  int flex = 1;
  bool tight = true;
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {child}; }
};
Widget Expanded(Widget child, int flex = 1);
Widget Flexible(Widget child, int flex = 1);
// Holds free room open. In a row it gives way to Flexible content that wants more than its share;
// in a column it keeps its full share.
Widget Spacer(int flex = 1);

class PaddingWidget : public RenderWidget {
 public:
  // left is the start side and right the end side, so they trade places in a right-to-left locale.
  EdgeInsets padding;
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {child}; }
};
Widget Padding(EdgeInsets padding, Widget child, Key key = {});

struct BoxOptions {
  Key key;
  // A set width or height overrides the minimum and maximum of the same axis, and the result is
  // still combined with the parent's constraints.
  std::optional<double> width, height;
  std::optional<double> minWidth, maxWidth, minHeight, maxHeight;
  Widget child;
};
class ConstrainedBoxWidget : public RenderWidget {
 public:
  BoxOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
};
Widget SizedBox(BoxOptions options);
Widget ConstrainedBox(BoxOptions options);
Widget SizedBox(double width, double height, Widget child = nullptr);

struct AlignOptions {
  Key key;
  Alignment alignment = Alignment::center();
  // A factor makes the box a multiple of the child's size: a child 40 wide with a factor of 2 asks
  // for 80. Without one the box fills a bounded axis and fits the child on an unbounded one.
  std::optional<double> widthFactor, heightFactor;
  Widget child;
};
class AlignWidget : public RenderWidget {
 public:
  AlignOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
};
Widget Align(AlignOptions options);
Widget Center(Widget child, Key key = {});

enum class StackFit { loose, expand };
struct StackOptions {
  Key key;
  Alignment alignment = Alignment::topLeft();
  // With loose, plain children may be smaller than the stack; with expand they are forced to the
  // largest size allowed.
  StackFit fit = StackFit::loose;
  bool clip = true;
};
class StackWidget : public RenderWidget {
 public:
  Widgets children;
  StackOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return children; }
};
Widget Stack(Widgets children, StackOptions options = {});

struct PositionedOptions {
  Key key;
  // A set size wins over a pair of edges, and the place then comes from left before right and top
  // before bottom. With no edge on an axis the stack's alignment decides. In a right-to-left
  // locale left and right are swapped first.
  std::optional<double> left, top, right, bottom, width, height;
  Widget child;
};
class PositionedWidget : public RenderWidget {
 public:
  PositionedOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
};
Widget Positioned(PositionedOptions options);
Widget PositionedFill(Widget child);

struct WrapOptions {
  Key key;
  double spacing = 0;     // between children of a run
  double runSpacing = 0;  // between runs
  MainAxisAlignment alignment = MainAxisAlignment::start;
};
class WrapWidget : public RenderWidget {
 public:
  Widgets children;
  WrapOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return children; }
};
Widget Wrap(Widgets children, WrapOptions options = {});

class OpacityWidget : public RenderWidget {
 public:
  // Values outside 0 to 1 are clamped on the way to the render box.
  double opacity = 1;
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {child}; }
};
Widget Opacity(double opacity, Widget child, Key key = {});

class IgnorePointerWidget : public RenderWidget {
 public:
  bool ignoring = true;
  Widget child;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {child}; }
};
Widget IgnorePointer(Widget child, bool ignoring = true);

// Changes painting and hit tests only; layout keeps the child's untransformed size, so neighbours
// do not move.
struct TransformOptions {
  Key key;
  double scale = 1;
  double rotation = 0;  // radians, clockwise
  Offset translate;
  // The point that stays put under scale and rotation. Unlike the alignment of Align and Stack, it
  // is not resolved against the locale's direction.
  Alignment origin = Alignment::center();
  Widget child;
};
class TransformWidget : public RenderWidget {
 public:
  TransformOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
};
Widget Transform(TransformOptions options);

// Hidden children take no space unless maintainSize; they never paint or take pointers.
struct VisibilityOptions {
  Key key;
  bool visible = true;
  bool maintainSize = false;
  Widget child;
};
class VisibilityWidget : public RenderWidget {
 public:
  VisibilityOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
};
Widget Visibility(VisibilityOptions options);

struct BorderSide {
  // At 0 no border is drawn. The stroke lies inside the box and takes no room in layout, so it can
  // cover the child's edge.
  double width = 0;
  Color color = Colors::transparent;
  bool operator==(const BorderSide&) const = default;
};

struct BoxShadow {
  Color color = Color::argb(0x33000000);
  Offset offset;
  double blur = 0;  // blur radius in logical px (sigma is half of it)
  double spread = 0;
  bool operator==(const BoxShadow&) const = default;
};

struct BoxDecoration {
  // Painted only when no gradient is set, and skipped when its alpha is 0.
  std::optional<Color> color;
  std::optional<Gradient> gradient;
  BorderSide border;
  BorderRadius radius;
  bool stadium = false;  // fully rounded ends
  bool circle = false;
  std::vector<BoxShadow> shadows;
  bool operator==(const BoxDecoration&) const = default;
  // The outline of a box of this size.
  Path outline(Rect r) const;
  void paint(Canvas& canvas, Rect r) const;
};

class DecoratedBoxWidget : public RenderWidget {
 public:
  BoxDecoration decoration;
  Widget child;
  bool clip = false;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {child}; }
};
Widget DecoratedBox(BoxDecoration decoration, Widget child = nullptr, Key key = {});
// Clips the child to the rounded outline.
Widget ClipRounded(BorderRadius radius, Widget child);

struct ContainerOptions {
  Key key;
  std::optional<double> width, height;
  std::optional<double> maxWidth;
  EdgeInsets padding, margin;
  std::optional<Color> color;
  std::optional<BoxDecoration> decoration;
  std::optional<Alignment> alignment;
  bool clip = false;
  Widget child;
};
// A convenience of padding, decoration, sizing and alignment.
Widget Container(ContainerOptions options);

struct GestureOptions {
  Key key;
  std::function<void()> onTap;
  std::function<void(Offset)> onTapDown;
  std::function<void()> onTapUp;
  std::function<void()> onTapCancel;
  std::function<void()> onLongPress;
  GestureHandlers::DragAxis dragAxis = GestureHandlers::DragAxis::none;
  std::function<void(Offset)> onDragStart;
  std::function<void(Offset)> onDragUpdate;
  std::function<void(Offset)> onDragEnd;
  // Hears every move of a press that began over it without taking the gesture.
  std::function<void(Offset delta)> onPointerMove;
  // The pointer's shape over it (a CSS cursor name; empty: the default).
  std::string mouseCursor;
  // Pointers on empty areas inside count as hits.
  bool opaque = true;
  // Either value, true or false, also makes the area report itself as a button without onTap.
  std::optional<bool> enabled;  // reported to inspection
  // The button's name in semantics; when empty, the tooltip takes its place.
  std::string label;
  std::string tooltip;  // shown while the pointer rests on it
  Widget child;
};
class GestureDetectorWidget : public RenderWidget {
 public:
  GestureOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
};
Widget GestureDetector(GestureOptions options);

}  // namespace quelvo
