#pragma once
// What a user would see wrong in a painted page's layout: a word broken across lines although it
// fits the line, text larger than its box (overflowing it or cut off), two controls whose hit
// areas overlap, and content painted outside the window. Each fault names the page, the key of
// the innermost keyed widget around it and the text or control concerned.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/semantics_check.h"
#include "widgets/basic.h"
#include "widgets/paragraph_inspection.h"
#include "widgets/tracking_canvas.h"

namespace quelvo::testing {

// Follows one paint: where each paragraph and each piece of content landed, and the visible
// (clipped) area of each semantics node with whether a fill over the whole window (a page's
// background, a dialog's barrier) was painted over it afterwards.
class LayoutRecorder : public TrackingCanvas {
 public:
  explicit LayoutRecorder(Size window) : window_(window) {}
  struct Drawn {
    Rect visible;  // root px, inside the clip
    Rect whole;    // root px, unclipped
    Rect clip;
    std::string text;
  };
  struct Node {
    Rect visible;
    size_t order = 0;  // fills over the whole window painted before it
  };
  bool wantsSemantics() const override { return true; }
  void beginSemantics(const SemanticsData& d, Size size) override {
    nodes[d.id] = {intersect(toRoot(Rect::fromOffsetSize({}, size)), clipBounds()), fills};
  }
  // Whether a whole-window fill was painted after the node: it lies under another page or layer.
  bool covered(uint64_t id) const {
    const auto n = nodes.find(id);
    return n != nodes.end() && n->second.order < fills;
  }
  void drawParagraph(const Paragraph& p, Offset at) override {
    const Rect local = Rect::fromOffsetSize(at, p.size());
    paragraphs[&p] = visible(local);
    record(local, p.text());
  }
  void drawPath(const Path& p, const Paint& paint) override {
    const Rect r = visible(p.bounds());
    record(p.bounds(), {});
    const bool filled = !paint.stroke && (paint.gradient || paint.color.a > 0);
    if (filled && r.x <= 0.5 && r.y <= 0.5 && r.x + r.width >= window_.width - 0.5 &&
        r.y + r.height >= window_.height - 0.5)
      ++fills;
  }
  void drawImage(const std::shared_ptr<const ImageData>&, Rect dst, std::optional<Color>) override {
    record(dst, {});
  }

  std::map<uint64_t, Node> nodes;
  std::map<const Paragraph*, Rect> paragraphs;
  std::vector<Drawn> content;
  size_t fills = 0;

 private:
  Size window_;
  Rect visible(Rect local) const { return intersect(toRoot(local), clipBounds()); }
  void record(Rect local, std::string text) {
    content.push_back({visible(local), toRoot(local), clipBounds(), std::move(text)});
  }
};

// The width of the line a text's words must fit: the nearest row around it (its neighbours'
// room is the row's to share), else the width the text was laid out for.
inline double lineWidthOf(const RenderBox& box) {
  for (const RenderBox* up = box.parent; up; up = up->parent) {
    const auto* flex =
        up->element ? dynamic_cast<const FlexWidget*>(up->element->widget().get()) : nullptr;
    if (flex && flex->axis == Axis::horizontal) return up->size.width;
  }
  return std::isfinite(box.constraints.maxWidth) ? box.constraints.maxWidth : box.size.width;
}

inline bool overlaps(const Rect& a, const Rect& b) {
  const Rect i = TrackingCanvas::intersect(a, b);
  return i.width > 1 && i.height > 1;
}

// The faults of the layout view paints now; page names it in each line.
inline std::vector<std::string> layoutFaults(RootView& view, const std::string& page) {
  std::vector<std::string> faults;
  const Size window = view.media().size;
  LayoutRecorder drawn(window);
  view.paint(drawn);
  const double slack = 0.5;
  auto quoted = [](const std::string& t) { return "\"" + t + "\""; };
  auto fault = [&](const Rect& where, const std::string& what) {
    faults.push_back(page + ": " + what + " (key " + keyAround(view, where) + ")");
  };

  // Whether anything under box was painted where it shows.
  std::function<bool(const RenderBox&)> painted = [&](const RenderBox& b) {
    const ShapedText t = shapedTextOf(b);
    if (t.paragraph) {
      const auto at = drawn.paragraphs.find(t.paragraph);
      if (at != drawn.paragraphs.end() && at->second.width > 0 && at->second.height > 0)
        return true;
    }
    for (const RenderBox* ch : b.children)
      if (painted(*ch)) return true;
    return false;
  };

  // Rows, columns and texts as laid out.
  std::function<void(Element&)> walk = [&](Element& e) {
    RenderBox* box = dynamic_cast<RenderElement*>(&e) ? e.renderObject() : nullptr;
    // A row or column whose children run past its end pushes them over its neighbours or under a
    // clip.
    const auto* flex = box ? dynamic_cast<const FlexWidget*>(e.widget().get()) : nullptr;
    if (flex && box->size.width > 0 && box->size.height > 0 && painted(*box))
      for (const RenderBox* ch : box->children) {
        const bool h = flex->axis == Axis::horizontal;
        const double end = h ? ch->offset.x + ch->size.width : ch->offset.y + ch->size.height;
        const double start = h ? ch->offset.x : ch->offset.y;
        const double room = h ? box->size.width : box->size.height;
        if (end > room + slack || start < -slack) {
          fault(box->globalRect(),
                std::string(h ? "row" : "column") + " overflowed by its children");
          break;
        }
      }
    const ShapedText shaped = box ? shapedTextOf(*box) : ShapedText{};
    const auto at =
        shaped.paragraph ? drawn.paragraphs.find(shaped.paragraph) : drawn.paragraphs.end();
    if (at != drawn.paragraphs.end() && at->second.width > 0 && at->second.height > 0) {
      const Paragraph& p = *shaped.paragraph;
      const Rect r = box->globalRect();
      const Size natural{p.size().width * shaped.scale, p.size().height * shaped.scale};
      if (natural.width > box->size.width + slack || natural.height > box->size.height + slack)
        fault(r, "text " + quoted(p.text()) + " larger than its box");
      if (shaped.linesClipped) fault(r, "text " + quoted(p.text()) + " cut off after its lines");
      for (const auto& word : wordsCutThoughTheyFit(p, lineWidthOf(*box)))
        fault(r, "word " + quoted(word) + " broken inside though it fits the line, in " +
                     quoted(p.text()));
    }
    e.visitChildren(walk);
  };
  if (auto* root = view.rootElement()) walk(*root);

  // Controls: each one's visible area against those of the controls beside it (a control inside
  // another one is part of it).
  struct Control {
    const SemanticsNode* node;
    Rect visible;
    std::vector<const SemanticsNode*> within;
  };
  std::vector<Control> controls;
  const SemanticsNode tree = collectSemantics(view);
  std::vector<const SemanticsNode*> open;
  std::function<void(const SemanticsNode&)> visit = [&](const SemanticsNode& n) {
    const bool control = reachableControl(n.data) && n.showing && !drawn.covered(n.data.id);
    if (control) {
      const auto v = drawn.nodes.find(n.data.id);
      const Rect r = v != drawn.nodes.end() ? v->second.visible : n.rect;
      if (r.width > 0 && r.height > 0) controls.push_back({&n, r, open});
      open.push_back(&n);
    }
    for (const auto& c : n.children) visit(c);
    if (control) open.pop_back();
  };
  visit(tree);
  auto nested = [](const Control& a, const Control& b) {
    for (const auto* w : a.within)
      if (w == b.node) return true;
    return false;
  };
  auto name = [&](const SemanticsNode& n) {
    return std::string(semanticsRoleName(n.data.role)) + " " + quoted(n.data.label);
  };
  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = i + 1; j < controls.size(); ++j) {
      const Control &a = controls[i], &b = controls[j];
      if (nested(a, b) || nested(b, a) || !overlaps(a.visible, b.visible)) continue;
      faults.push_back(page + ": the " + name(*b.node) + " (key " + keyAround(view, b.visible) +
                       ") overlaps the " + name(*a.node) + " (key " + keyAround(view, a.visible) +
                       ")");
    }

  // Content that the window's edge cuts (not a clip inside it, as a scrolled list's viewport).
  for (const auto& c : drawn.content) {
    const Rect &r = c.whole, &k = c.clip;
    if (c.visible.width <= 0 || c.visible.height <= 0) continue;
    const bool left = r.x < -slack && k.x <= slack, top = r.y < -slack && k.y <= slack,
               right =
                   r.x + r.width > window.width + slack && k.x + k.width >= window.width - slack,
               bottom = r.y + r.height > window.height + slack &&
                        k.y + k.height >= window.height - slack;
    if (left || top || right || bottom)
      fault(c.visible, (c.text.empty() ? std::string("content") : "text " + quoted(c.text)) +
                           " drawn outside the window");
  }
  return faults;
}

}  // namespace quelvo::testing
