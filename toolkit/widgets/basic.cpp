/*
 * Builds the basic widgets and does their layout, painting and hit testing. A builder function
 * such as Row or Container fills a widget object; its createRender makes one of the private render
 * boxes here, and updateRender copies the widget's settings into that box. Constraints then go
 * down the tree and sizes come back, with the parent setting each child's offset for painting and
 * hit tests. Boxes that change only painting or hits inherit their layout from RenderProxy.
 * RenderFlex and RenderStack find flexible and positioned children by dynamic_cast, so those take
 * effect only as direct render children.
 */
#include "widgets/basic.h"

#include <cmath>

#include "widgets/inherited.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// Lays out its only child with the same constraints and takes its size.
class RenderProxy : public RenderBox {
 protected:
  Size performLayout(const Constraints& c) override {
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(c);
    }
    return c.smallest();
  }
};

double mainOf(Axis a, Size s) { return a == Axis::horizontal ? s.width : s.height; }
double crossOf(Axis a, Size s) { return a == Axis::horizontal ? s.height : s.width; }

// Marks a child that takes a share of free space. It passes its constraints straight to its own
// child; RenderFlex recognises it by type and reads flex, tight and filler to work those
// constraints out.
class RenderFlexible : public RenderProxy {
 public:
  int flex = 1;
  bool tight = true;
  // A spacer: room that content beside it may take first.
  bool filler = false;
};

// How a row's free space goes to its flexible children. Each has a share by its flex; a loose child
// that needs less than its share hands the rest to the others, and spacers give their share to
// loose content that still needs it, so a title beside a spacer wraps only when the row is full.
std::vector<double> flexShares(double free, const std::vector<RenderFlexible*>& flexes,
                               const std::vector<double>& wants) {
  const size_t n = flexes.size();
  std::vector<double> got(n, 0);
  std::vector<bool> settled(n, false);
  double left = free;
  // Water filling: loose children whose want is below their share settle at it; the rest share
  // what is left until nobody settles any more.
  for (bool changed = true; changed;) {
    changed = false;
    int flexLeft = 0;
    for (size_t i = 0; i < n; ++i)
      if (!settled[i]) flexLeft += flexes[i]->flex;
    if (flexLeft == 0) break;
    for (size_t i = 0; i < n; ++i) {
      if (settled[i] || flexes[i]->tight) continue;
      // Take 300 free and three loose children of flex 1 that want 50, 200 and 200. The share is
      // 100, so the first settles at 50; the next pass offers the others 250 / 2 = 125 each, and
      // neither settles.
      if (wants[i] <= left * flexes[i]->flex / flexLeft) {
        got[i] = wants[i], settled[i] = true, left -= wants[i], changed = true;
        // Only one child settles per pass, because left has just shrunk while flexLeft still
        // counts that child. Each pass settles one more child or ends the loop, so it takes at
        // most n + 1 passes.
        break;
      }
    }
  }
  int flexLeft = 0;
  for (size_t i = 0; i < n; ++i)
    if (!settled[i]) flexLeft += flexes[i]->flex;
  for (size_t i = 0; i < n; ++i)
    if (!settled[i]) got[i] = flexLeft > 0 ? left * flexes[i]->flex / flexLeft : 0;
  // Spacers yield to loose content that wants more than its share.
  double spare = 0;
  for (size_t i = 0; i < n; ++i)
    if (flexes[i]->filler) spare += got[i];
  double short_ = 0;
  for (size_t i = 0; i < n; ++i)
    if (!flexes[i]->tight && !settled[i]) short_ += std::max(0.0, wants[i] - got[i]);
  if (spare > 0 && short_ > 0) {
    // With 100 free, a loose child that wants 80 and a spacer, both of flex 1, first get 50 each.
    // spare is 50 and short_ is 30, so 30 moves over: the spacer ends at 20 and the child at 80.
    const double give = std::min(spare, short_);
    // Room is taken from spacers in proportion to what they hold and given in proportion to each
    // shortfall, so the sum of the shares does not change.
    for (size_t i = 0; i < n; ++i) {
      if (flexes[i]->filler) got[i] -= give * got[i] / spare;
      if (!flexes[i]->tight && !settled[i])
        got[i] += give * std::max(0.0, wants[i] - got[i]) / short_;
    }
  }
  return got;
}

// Whether the locale above r's element runs right to left. Reading it makes the element follow
// the locale's changes.
static bool localeRightToLeft(const RenderBox& r) {
  // A box without an element, or with no LocaleData above it, counts as left to right.
  auto* l = r.element ? r.element->dependOn<InheritedData<LocaleData>>() : nullptr;
  return l && l->data.direction == TextDirection::rtl;
}

// Works in three steps: fixed children at their natural length, flexible children in the room left
// over, then offsets for all in child order. used gathers the length along the main axis, gaps
// included, through the first two steps.
class RenderFlex : public RenderBox {
 public:
  Axis axis = Axis::vertical;
  FlexOptions o;
  // An explicit direction wins and skips the locale lookup, so this call then adds no dependency
  // on the locale.
  bool rightToLeft() const {
    if (o.direction) return *o.direction == TextDirection::rtl;
    return localeRightToLeft(*this);
  }

 protected:
  Size performLayout(const Constraints& c) override {
    bool h = axis == Axis::horizontal;
    double maxMain = h ? c.maxWidth : c.maxHeight;
    double maxCross = h ? c.maxHeight : c.maxWidth;
    // Stretch turns the cross limit into the children's minimum, which an infinite limit could not
    // serve as. Without a finite limit, children are laid out and placed as for start.
    bool stretch = o.crossAxisAlignment == CrossAxisAlignment::stretch && std::isfinite(maxCross);
    auto childConstraints = [&](double minMain, double maxM) {
      double minCross = stretch ? maxCross : 0;
      return h ? Constraints{minMain, maxM, minCross, maxCross}
               : Constraints{minCross, maxCross, minMain, maxM};
    };
    // Gaps are paid for first, so flexible children share only what remains. The empty check keeps
    // the unsigned size() - 1 from wrapping round at zero.
    double used = o.spacing * (children.empty() ? 0 : static_cast<double>(children.size() - 1));
    int totalFlex = 0;
    double cross = 0;
    for (auto* ch : children) {
      if (auto* f = dynamic_cast<RenderFlexible*>(ch); f && f->flex > 0) {
        totalFlex += f->flex;
        continue;
      }
      // A fixed child has no limit along the main axis, so it keeps its natural length even if the
      // total then overflows.
      Size s = ch->layout(childConstraints(0, kInfinity));
      used += mainOf(axis, s);
      cross = std::max(cross, crossOf(axis, s));
    }
    if (totalFlex > 0) {
      // An unbounded main axis has no room to divide, so free is 0 and an expanded child gets zero
      // length. The same happens when fixed children already use up the whole axis.
      double free = std::isfinite(maxMain) ? std::max(0.0, maxMain - used) : 0;
      std::vector<RenderFlexible*> flexes;
      std::vector<double> wants;
      for (auto* ch : children) {
        auto* f = dynamic_cast<RenderFlexible*>(ch);
        if (!f || f->flex <= 0) continue;
        flexes.push_back(f);
        // In a row, what a loose child takes when it may have all the free space (a column's
        // flexible slots keep their shares: their content, a ring, follows the room it is given).
        wants.push_back(f->tight || !h ? free : mainOf(axis, f->layout(childConstraints(0, free))));
      }
      // A column divides by flex alone: 300 free with flex 1 and 2 gives 100 and 200.
      const std::vector<double> shares = h ? flexShares(free, flexes, wants) : [&] {
        std::vector<double> even;
        for (auto* f : flexes) even.push_back(free * f->flex / totalFlex);
        return even;
      }();
      for (size_t i = 0; i < flexes.size(); ++i) {
        auto* f = flexes[i];
        // For a loose child in a row this second layout replaces the measuring one above, so its
        // size comes from its final share. A tight child gets the share as its minimum too. What a
        // loose child leaves unused is not added to used, so it ends up in freeMain.
        Size s = f->layout(childConstraints(f->tight ? shares[i] : 0, shares[i]));
        used += mainOf(axis, s);
        cross = std::max(cross, crossOf(axis, s));
      }
    }
    double mainSize =
        o.mainAxisSize == MainAxisSize::max && std::isfinite(maxMain) ? maxMain : used;
    mainSize = std::max(mainSize, h ? c.minWidth : c.minHeight);
    double crossSize = stretch ? maxCross : std::max(cross, h ? c.minHeight : c.minWidth);
    // Overflowing content gives 0 here, and each alignment below then packs from the start.
    double freeMain = std::max(0.0, mainSize - used);
    double lead = 0, between = o.spacing;
    size_t n = children.size();
    // For three children, a spacing of 8 and 60 of free room, the lead and the gap come to 0 and
    // 38 for spaceBetween, 10 and 28 for spaceAround, and 15 and 23 for spaceEvenly.
    switch (o.mainAxisAlignment) {
      case MainAxisAlignment::start:
        break;
      case MainAxisAlignment::end:
        lead = freeMain;
        break;
      case MainAxisAlignment::center:
        lead = freeMain / 2;
        break;
      case MainAxisAlignment::spaceBetween:
        between += n > 1 ? freeMain / (n - 1) : 0;
        break;
      case MainAxisAlignment::spaceAround:
        lead = n ? freeMain / n / 2 : 0, between += n ? freeMain / n : 0;
        break;
      case MainAxisAlignment::spaceEvenly:
        lead = freeMain / (n + 1), between += freeMain / (n + 1);
        break;
    }
    double pos = lead;
    for (auto* ch : children) {
      double cc = crossOf(axis, ch->size);
      double crossPos = 0;
      switch (o.crossAxisAlignment) {
        case CrossAxisAlignment::start:
        case CrossAxisAlignment::stretch:
          break;
        case CrossAxisAlignment::end:
          crossPos = crossSize - cc;
          break;
        case CrossAxisAlignment::center:
          crossPos = (crossSize - cc) / 2;
          break;
      }
      ch->offset = h ? Offset{pos, crossPos} : Offset{crossPos, pos};
      pos += mainOf(axis, ch->size) + between;
    }
    // Right to left a row runs from the right, and a column's cross start is its right side.
    if (rightToLeft()) {
      // The offsets above were set from the left, so each is mirrored once here: in a width of
      // 200, a child 50 wide at 0 moves to 150.
      const double width = h ? mainSize : crossSize;
      for (auto* ch : children) ch->offset.x = width - ch->offset.x - ch->size.width;
    }
    return h ? Size{mainSize, crossSize} : Size{crossSize, mainSize};
  }
};

class RenderPadding : public RenderBox {
 public:
  EdgeInsets padding;

 protected:
  Size performLayout(const Constraints& c) override {
    Size inner;
    if (auto* ch = onlyChild()) {
      // The insets come off the constraints here and are added back to the child's size below: a
      // limit of 100 with 10 on both sides leaves the child 80.
      inner = ch->layout(c.deflate(padding));
      // The left inset is the start side: right to left it lands on the right.
      ch->offset = {localeRightToLeft(*this) ? padding.right : padding.left, padding.top};
    }
    return {inner.width + padding.horizontal(), inner.height + padding.vertical()};
  }
};

class RenderConstrained : public RenderBox {
 public:
  BoxOptions o;

 protected:
  Size performLayout(const Constraints& c) override {
    Constraints own{o.minWidth.value_or(0), o.maxWidth.value_or(kInfinity), o.minHeight.value_or(0),
                    o.maxHeight.value_or(kInfinity)};
    if (o.width) own.minWidth = own.maxWidth = *o.width;
    if (o.height) own.minHeight = own.maxHeight = *o.height;
    Constraints eff = own.enforce(c);
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(eff);
    }
    // Without a child: as small as allowed along unset axes, the set sizes otherwise.
    return eff.constrain({o.width ? eff.maxWidth : 0, o.height ? eff.maxHeight : 0});
  }
};

class RenderAlign : public RenderBox {
 public:
  AlignOptions o;

 protected:
  Size performLayout(const Constraints& c) override {
    auto* ch = onlyChild();
    // Loosened constraints let the child be smaller than the box; under a tight minimum there
    // would be no room to align it in.
    Size cs = ch ? ch->layout(c.loosen()) : Size{};
    double w = o.widthFactor               ? cs.width * *o.widthFactor
               : std::isfinite(c.maxWidth) ? c.maxWidth
                                           : cs.width;
    double hh = o.heightFactor               ? cs.height * *o.heightFactor
                : std::isfinite(c.maxHeight) ? c.maxHeight
                                             : cs.height;
    // The wish for a size is fitted to the constraints before the child is placed, so the
    // alignment works with the size the box really gets.
    Size s = c.constrain({w, hh});
    if (ch) ch->offset = o.alignment.resolve(localeRightToLeft(*this)).along(s, cs);
    return s;
  }
};

class RenderPositioned : public RenderProxy {
 public:
  PositionedOptions o;
};

class RenderStack : public RenderBox {
 public:
  StackOptions o;
  void paint(Canvas& canvas) override {
    if (o.clip) {
      canvas.save();
      canvas.clipRect(Rect::fromOffsetSize({}, size));
      paintChildren(canvas);
      canvas.restore();
    } else {
      paintChildren(canvas);
    }
  }

 protected:
  // Plain children are laid out first because they can set the stack's size. Positioned children
  // need that size to resolve their edges, and do not change it.
  Size performLayout(const Constraints& c) override {
    Size s = o.fit == StackFit::expand ? c.biggest() : c.smallest();
    bool anyPlain = false;
    Constraints inner = o.fit == StackFit::expand ? Constraints::tight(c.biggest()) : c.loosen();
    for (auto* ch : children) {
      if (dynamic_cast<RenderPositioned*>(ch)) continue;
      anyPlain = true;
      Size cs = ch->layout(inner);
      s.width = std::max(s.width, cs.width);
      s.height = std::max(s.height, cs.height);
    }
    // With no plain child nothing suggests a size, so the stack takes the largest one allowed.
    if (!anyPlain) s = c.biggest();
    s = c.constrain(s);
    const bool rtl = localeRightToLeft(*this);
    const Alignment alignment = o.alignment.resolve(rtl);
    for (auto* ch : children) {
      if (auto* p = dynamic_cast<RenderPositioned*>(ch)) {
        // Left and right are the start and end sides: right to left they trade places.
        PositionedOptions po = p->o;
        // The swap is made on a copy; swapping p->o itself would turn the sides back at the next
        // layout.
        if (rtl) std::swap(po.left, po.right);
        Constraints pc;
        // Without a set width, left 10 and right 30 in a stack 200 wide fix the child's width at
        // 160. Edges that overlap give 0, not a negative width.
        if (po.width)
          pc.minWidth = pc.maxWidth = *po.width;
        else if (po.left && po.right)
          pc.minWidth = pc.maxWidth = std::max(0.0, s.width - *po.left - *po.right);
        if (po.height)
          pc.minHeight = pc.maxHeight = *po.height;
        else if (po.top && po.bottom)
          pc.minHeight = pc.maxHeight = std::max(0.0, s.height - *po.top - *po.bottom);
        Size cs = ch->layout(pc);
        // The alignment gives a place on both axes, and an edge that is set then replaces it on
        // its own axis.
        Offset at = alignment.along(s, cs);
        if (po.left)
          at.x = *po.left;
        else if (po.right)
          at.x = s.width - *po.right - cs.width;
        if (po.top)
          at.y = *po.top;
        else if (po.bottom)
          at.y = s.height - *po.bottom - cs.height;
        ch->offset = at;
      } else {
        ch->offset = alignment.along(s, ch->size);
      }
    }
    return s;
  }
};

class RenderWrap : public RenderBox {
 public:
  WrapOptions o;

 protected:
  Size performLayout(const Constraints& c) override {
    double maxW = c.maxWidth;
    struct Run {
      std::vector<RenderBox*> items;
      double width = 0, height = 0;
    };
    // Starting with one run keeps runs.back() valid. With no children that run stays empty and
    // adds no height.
    std::vector<Run> runs(1);
    for (auto* ch : children) {
      Size cs = ch->layout({0, maxW, 0, kInfinity});
      Run* run = &runs.back();
      double need = run->items.empty() ? cs.width : run->width + o.spacing + cs.width;
      // With a limit of 100 and spacing 10, children of 40, 40 and 30 need 40, 90 and then 130, so
      // the third opens a new run. A run's first child stays however wide it is, so no empty run
      // is left behind. The 0.01 absorbs rounding in widths that should just fit.
      if (!run->items.empty() && need > maxW + 0.01) {
        runs.emplace_back();
        run = &runs.back();
        need = cs.width;
      }
      run->items.push_back(ch);
      run->width = need;
      run->height = std::max(run->height, cs.height);
    }
    double width = 0, y = 0;
    for (auto& r : runs) width = std::max(width, r.width);
    // The box shrinks to its widest run, though with a finite limit not below the minimum width.
    double boxW = std::isfinite(maxW) ? std::max(width, c.minWidth) : width;
    for (size_t i = 0; i < runs.size(); ++i) {
      auto& r = runs[i];
      double free = boxW - r.width, x = 0, gap = o.spacing;
      if (o.alignment == MainAxisAlignment::center)
        x = free / 2;
      else if (o.alignment == MainAxisAlignment::end)
        x = free;
      else if (o.alignment == MainAxisAlignment::spaceBetween && r.items.size() > 1)
        gap += free / (r.items.size() - 1);
      for (auto* ch : r.items) {
        ch->offset = {x, y};
        x += ch->size.width + gap;
      }
      y += r.height + (i + 1 < runs.size() ? o.runSpacing : 0);
    }
    return {boxW, y};
  }
};

class RenderOpacity : public RenderProxy {
 public:
  double opacity = 1;
  double debugOpacity() const override { return opacity; }
  void paint(Canvas& canvas) override {
    // Both extremes avoid the opacity layer: at 0 nothing is painted, and at 1 the children go
    // straight to the canvas. Opacity does not change hit testing here.
    if (opacity <= 0) return;
    if (opacity >= 1) return paintChildren(canvas);
    canvas.pushOpacity(opacity);
    paintChildren(canvas);
    canvas.popOpacity();
  }
};

class RenderIgnore : public RenderProxy {
 public:
  bool ignoring = true;
  // While ignoring, the whole subtree is skipped and path stays as it was.
  bool hitTest(std::vector<RenderBox*>& path, Offset local) override {
    return ignoring ? false : RenderProxy::hitTest(path, local);
  }
};

class RenderTransform : public RenderProxy {
 public:
  TransformOptions o;
  void paint(Canvas& canvas) override {
    Offset origin = o.origin.along(size, {0, 0});
    canvas.save();
    // Canvas transforms act on a point in reverse order of the calls: it is moved so that origin
    // is at zero, scaled, rotated, then moved into place. hitTest undoes these steps from the last
    // to the first, so the two must change together.
    canvas.translate(origin.x + o.translate.x, origin.y + o.translate.y);
    if (o.rotation != 0) canvas.rotate(o.rotation);
    if (o.scale != 1) canvas.scale(o.scale, o.scale);
    canvas.translate(-origin.x, -origin.y);
    paintChildren(canvas);
    canvas.restore();
  }
  bool hitTest(std::vector<RenderBox*>& path, Offset local) override {
    // Undo the transform for the point.
    Offset origin = o.origin.along(size, {0, 0});
    Offset p = local - origin - o.translate;
    double cs = std::cos(-o.rotation), sn = std::sin(-o.rotation);
    p = {p.x * cs - p.y * sn, p.x * sn + p.y * cs};
    // At scale 2 about (50, 20), a pointer at (70, 20) lies 20 from the origin; that is halved,
    // and the child is tested at (60, 20). A scale of 0 cannot be divided by, so the point is then
    // left unscaled.
    if (o.scale != 0) p = p * (1 / o.scale);
    return RenderProxy::hitTest(path, p + origin);
  }
};

class RenderVisibility : public RenderProxy {
 public:
  VisibilityOptions o;
  double debugOpacity() const override { return o.visible ? 1.0 : 0.0; }
  void paint(Canvas& canvas) override {
    if (o.visible) paintChildren(canvas);
  }
  bool hitTest(std::vector<RenderBox*>& path, Offset local) override {
    return o.visible && RenderProxy::hitTest(path, local);
  }

 protected:
  Size performLayout(const Constraints& c) override {
    // The child is laid out even while hidden; only the size reported to the parent changes.
    Size s = RenderProxy::performLayout(c);
    return o.visible || o.maintainSize ? s : c.smallest();
  }
};

class RenderDecorated : public RenderProxy {
 public:
  BoxDecoration d;
  bool clip = false;
  std::optional<Color> debugColor() const override { return d.color; }
  void paint(Canvas& canvas) override {
    Rect r = Rect::fromOffsetSize({}, size);
    // Order matters: shadows and fill go under the children and the border over them. The clip is
    // lifted before the border is drawn, so it holds for the children alone.
    d.paint(canvas, r);
    if (clip) {
      canvas.save();
      canvas.clipPath(d.outline(r));
      paintChildren(canvas);
      canvas.restore();
    } else {
      paintChildren(canvas);
    }
    if (d.border.width > 0) {
      Rect inner = r.inflate(-d.border.width / 2);
      canvas.drawPath(
          d.outline(inner),
          Paint{.color = d.border.color, .stroke = true, .strokeWidth = d.border.width});
    }
  }

 protected:
  // A fill makes the box itself count as hit, even a transparent color; a border or shadow alone
  // does not.
  bool hitSelf(Offset) const override { return d.color || d.gradient; }
};

class RenderGesture : public RenderProxy {
 public:
  GestureHandlers handlers;
  bool opaque = true;
  std::optional<bool> enabled;
  std::string label, tip, cursor;
  GestureHandlers* gestures() override { return &handlers; }
  std::string tooltip() const override { return tip; }
  std::string mouseCursor() const override { return cursor; }
  std::optional<bool> debugEnabled() const override { return enabled; }
  std::string debugLabel() const override { return label; }
  // A tappable area (or a disabled control) reads as a button unless it holds other controls.
  void paint(Canvas& canvas) override {
    // Areas with neither a tap handler nor a value for enabled add no semantics. A disabled
    // control without onTap is still reported, because enabled then holds false.
    if (!canvas.wantsSemantics() || (!handlers.onTap && !enabled)) return paintChildren(canvas);
    SemanticsData d;
    d.id = semanticsId_;
    d.role = SemanticsRole::button;
    d.implicit = true;
    d.label = label.empty() ? tip : label;  // an icon alone is named by its tooltip
    d.enabled = enabled;
    d.onPress = handlers.onTap;
    d.box = this;
    d.alive = alive();
    canvas.beginSemantics(d, size);
    paintChildren(canvas);
    canvas.endSemantics();
  }
  bool hitTest(std::vector<RenderBox*>& path, Offset local) override {
    if (opaque) return RenderProxy::hitTest(path, local);
    // A detector that is not opaque counts as hit only if a child is. Comparing the path's length
    // before and after shows whether a child was added.
    size_t before = path.size();
    if (!Rect::fromOffsetSize({}, size).contains(local)) return false;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->hitTest(path, local - (*it)->offset)) break;
    if (path.size() == before) return false;
    // Added after the children, so the path runs from the innermost box outwards.
    path.push_back(this);
    return true;
  }

 private:
  // Taken once per render box, so repaints and widget updates report the same id.
  uint64_t semanticsId_ = nextSemanticsId();
};

template <class R>
R& as(RenderBox& r) {
  // The cast is unchecked. It relies on each updateRender naming the type that createRender of the
  // same widget class makes, so change the two together.
  return static_cast<R&>(r);
}

}  // namespace

// Decoration painting.

Path BoxDecoration::outline(Rect r) const {
  // circle wins over stadium, and stadium over radius. The oval is an ellipse unless r is square;
  // a stadium of 120 by 40 gets a radius of 20.
  if (circle) return Path().addOval(r);
  if (stadium)
    return Path().addRoundedRect(r, BorderRadius::circular(std::min(r.width, r.height) / 2));
  return Path().addRoundedRect(r, radius);
}

void BoxDecoration::paint(Canvas& canvas, Rect r) const {
  // Shadows come first so that the fill covers them, and later ones lie over earlier ones. Each
  // has the outline of the grown and shifted rectangle; a blur of 8 is drawn with a sigma of 4.
  for (const auto& s : shadows) {
    Rect sr = r.inflate(s.spread).shift(s.offset);
    canvas.drawBlurredPath(outline(sr), s.color, s.blur / 2);
  }
  // The border is not part of this: RenderDecorated strokes it after painting its children, so a
  // direct caller gets only shadows and fill.
  if (gradient)
    canvas.drawPath(outline(r), Paint{.gradient = gradient});
  else if (color && color->a > 0)
    canvas.drawPath(outline(r), Paint{.color = *color});
}

// Widgets.

FlexWidget::FlexWidget(Axis a, Widgets c, FlexOptions o)
    : axis(a), children(std::move(c)), options(std::move(o)) {
  // Read from the member, because o has already been moved from.
  key = options.key;
}
std::unique_ptr<RenderBox> FlexWidget::createRender() const {
  return std::make_unique<RenderFlex>();
}
void FlexWidget::updateRender(RenderBox& r) const {
  as<RenderFlex>(r).axis = axis;
  as<RenderFlex>(r).o = options;
}
Widget Column(Widgets children, FlexOptions options) {
  return make<FlexWidget>(Axis::vertical, std::move(children), std::move(options));
}
Widget Row(Widgets children, FlexOptions options) {
  return make<FlexWidget>(Axis::horizontal, std::move(children), std::move(options));
}

std::unique_ptr<RenderBox> FlexibleWidget::createRender() const {
  return std::make_unique<RenderFlexible>();
}
void FlexibleWidget::updateRender(RenderBox& r) const {
  as<RenderFlexible>(r).flex = flex;
  as<RenderFlexible>(r).tight = tight;
}
static Widget flexible(Widget child, int flex, bool tight) {
  auto w = std::make_shared<FlexibleWidget>();
  w->flex = flex, w->tight = tight, w->child = std::move(child);
  return w;
}
Widget Expanded(Widget child, int flex) { return flexible(std::move(child), flex, true); }
Widget Flexible(Widget child, int flex) { return flexible(std::move(child), flex, false); }
namespace {
// Differs from an expanded child only by the filler mark, which is set once at creation. The
// inherited updateRender copies flex and tight and leaves the mark alone.
class SpacerWidget : public FlexibleWidget {
 public:
  std::unique_ptr<RenderBox> createRender() const override {
    auto r = std::make_unique<RenderFlexible>();
    r->filler = true;
    return r;
  }
};
}  // namespace
Widget Spacer(int flex) {
  auto w = std::make_shared<SpacerWidget>();
  w->flex = flex, w->tight = true, w->child = SizedBox({});
  return w;
}

std::unique_ptr<RenderBox> PaddingWidget::createRender() const {
  return std::make_unique<RenderPadding>();
}
void PaddingWidget::updateRender(RenderBox& r) const { as<RenderPadding>(r).padding = padding; }
Widget Padding(EdgeInsets padding, Widget child, Key key) {
  auto w = std::make_shared<PaddingWidget>();
  w->padding = padding, w->child = std::move(child), w->key = std::move(key);
  return w;
}

std::unique_ptr<RenderBox> ConstrainedBoxWidget::createRender() const {
  return std::make_unique<RenderConstrained>();
}
void ConstrainedBoxWidget::updateRender(RenderBox& r) const { as<RenderConstrained>(r).o = o; }
Widget SizedBox(BoxOptions options) {
  return withOptions<ConstrainedBoxWidget>(std::move(options));
}
Widget ConstrainedBox(BoxOptions options) { return SizedBox(std::move(options)); }
Widget SizedBox(double width, double height, Widget child) {
  return SizedBox({.width = width, .height = height, .child = std::move(child)});
}

std::unique_ptr<RenderBox> AlignWidget::createRender() const {
  return std::make_unique<RenderAlign>();
}
void AlignWidget::updateRender(RenderBox& r) const { as<RenderAlign>(r).o = o; }
Widget Align(AlignOptions options) { return withOptions<AlignWidget>(std::move(options)); }
Widget Center(Widget child, Key key) {
  return Align({.key = std::move(key), .child = std::move(child)});
}

std::unique_ptr<RenderBox> StackWidget::createRender() const {
  return std::make_unique<RenderStack>();
}
void StackWidget::updateRender(RenderBox& r) const { as<RenderStack>(r).o = o; }
Widget Stack(Widgets children, StackOptions options) {
  auto w = std::make_shared<StackWidget>();
  w->key = options.key;
  w->children = std::move(children);
  w->o = std::move(options);
  return w;
}

std::unique_ptr<RenderBox> PositionedWidget::createRender() const {
  return std::make_unique<RenderPositioned>();
}
void PositionedWidget::updateRender(RenderBox& r) const { as<RenderPositioned>(r).o = o; }
Widget Positioned(PositionedOptions options) {
  return withOptions<PositionedWidget>(std::move(options));
}
Widget PositionedFill(Widget child) {
  // Four zero edges and no set size give the child tight constraints equal to the stack's size.
  return Positioned({.left = 0, .top = 0, .right = 0, .bottom = 0, .child = std::move(child)});
}

std::unique_ptr<RenderBox> WrapWidget::createRender() const {
  return std::make_unique<RenderWrap>();
}
void WrapWidget::updateRender(RenderBox& r) const { as<RenderWrap>(r).o = o; }
Widget Wrap(Widgets children, WrapOptions options) {
  auto w = std::make_shared<WrapWidget>();
  w->key = options.key;
  w->children = std::move(children);
  w->o = std::move(options);
  return w;
}

std::unique_ptr<RenderBox> OpacityWidget::createRender() const {
  return std::make_unique<RenderOpacity>();
}
void OpacityWidget::updateRender(RenderBox& r) const {
  as<RenderOpacity>(r).opacity = std::clamp(opacity, 0.0, 1.0);
}
Widget Opacity(double opacity, Widget child, Key key) {
  auto w = std::make_shared<OpacityWidget>();
  w->opacity = opacity, w->child = std::move(child), w->key = std::move(key);
  return w;
}

std::unique_ptr<RenderBox> IgnorePointerWidget::createRender() const {
  return std::make_unique<RenderIgnore>();
}
void IgnorePointerWidget::updateRender(RenderBox& r) const {
  as<RenderIgnore>(r).ignoring = ignoring;
}
Widget IgnorePointer(Widget child, bool ignoring) {
  auto w = std::make_shared<IgnorePointerWidget>();
  w->ignoring = ignoring, w->child = std::move(child);
  return w;
}

std::unique_ptr<RenderBox> TransformWidget::createRender() const {
  return std::make_unique<RenderTransform>();
}
void TransformWidget::updateRender(RenderBox& r) const { as<RenderTransform>(r).o = o; }
Widget Transform(TransformOptions options) {
  return withOptions<TransformWidget>(std::move(options));
}

std::unique_ptr<RenderBox> VisibilityWidget::createRender() const {
  return std::make_unique<RenderVisibility>();
}
void VisibilityWidget::updateRender(RenderBox& r) const { as<RenderVisibility>(r).o = o; }
Widget Visibility(VisibilityOptions options) {
  return withOptions<VisibilityWidget>(std::move(options));
}

std::unique_ptr<RenderBox> DecoratedBoxWidget::createRender() const {
  return std::make_unique<RenderDecorated>();
}
void DecoratedBoxWidget::updateRender(RenderBox& r) const {
  as<RenderDecorated>(r).d = decoration;
  as<RenderDecorated>(r).clip = clip;
}
Widget DecoratedBox(BoxDecoration decoration, Widget child, Key key) {
  auto w = std::make_shared<DecoratedBoxWidget>();
  w->decoration = std::move(decoration), w->child = std::move(child), w->key = std::move(key);
  return w;
}
Widget ClipRounded(BorderRadius radius, Widget child) {
  auto w = std::make_shared<DecoratedBoxWidget>();
  // With no fill, shadow or border, the decoration serves only to give the clip its outline.
  w->decoration.radius = radius, w->child = std::move(child), w->clip = true;
  return w;
}

// Wraps the child from the inside out: alignment, padding, decoration, size, margin, key. So the
// width includes the padding but not the margin: width 100, padding 10 and margin 5 leave 80 for
// the child and take 110 in the parent, if its constraints allow.
Widget Container(ContainerOptions o) {
  Widget w = o.child;
  if (o.alignment) w = Align({.alignment = *o.alignment, .child = w});
  if (o.padding != EdgeInsets{}) w = Padding(o.padding, w);
  BoxDecoration d = o.decoration.value_or(BoxDecoration{});
  // Overrides only the color inside the decoration; a gradient there is still what gets painted.
  if (o.color) d.color = o.color;
  // clip alone is enough to add the box, since that box does the clipping.
  if (o.decoration || o.color || o.clip) {
    auto db = std::make_shared<DecoratedBoxWidget>();
    db->decoration = d, db->child = w, db->clip = o.clip;
    w = db;
  }
  // Testing w gives a container with nothing in it an empty box, so the result is not null.
  if (o.width || o.height || o.maxWidth || !w)
    w = SizedBox({.width = o.width, .height = o.height, .maxWidth = o.maxWidth, .child = w});
  if (o.margin != EdgeInsets{}) w = Padding(o.margin, w);
  // An extra padding without insets carries the key, so it sits on the outermost widget whichever
  // layers were added.
  if (!o.key.empty()) w = Padding({}, w, o.key);
  return w;
}

std::unique_ptr<RenderBox> GestureDetectorWidget::createRender() const {
  return std::make_unique<RenderGesture>();
}
void GestureDetectorWidget::updateRender(RenderBox& r) const {
  auto& g = as<RenderGesture>(r);
  // The braces fill GestureHandlers by position, so the values must follow the order of its
  // members. The assignment replaces the whole struct, so onPointerMove has to be set after it.
  g.handlers = {o.onTapDown, o.onTapUp,     o.onTap,        o.onTapCancel, o.onLongPress,
                o.dragAxis,  o.onDragStart, o.onDragUpdate, o.onDragEnd};
  g.handlers.onPointerMove = o.onPointerMove;
  g.cursor = o.mouseCursor;
  g.opaque = o.opaque;
  g.enabled = o.enabled;
  g.label = o.label;
  g.tip = o.tooltip;
}
Widget GestureDetector(GestureOptions options) {
  return withOptions<GestureDetectorWidget>(std::move(options));
}

}  // namespace quelvo
