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
// (clipped) area of each semantics node.
class LayoutRecorder : public TrackingCanvas {
 public:
  struct Drawn {
    Rect visible;  // root px, inside the clip
    std::string text;
  };
  bool wantsSemantics() const override { return true; }
  void beginSemantics(const SemanticsData& d, Size size) override {
    nodes[d.id] = intersect(toRoot(Rect::fromOffsetSize({}, size)), clipBounds());
  }
  void drawParagraph(const Paragraph& p, Offset at) override {
    const Rect r = visible(Rect::fromOffsetSize(at, p.size()));
    paragraphs[&p] = r;
    content.push_back({r, p.text()});
  }
  void drawPath(const Path& p, const Paint&) override {
    content.push_back({visible(p.bounds()), {}});
  }
  void drawImage(const std::shared_ptr<const ImageData>&, Rect dst, std::optional<Color>) override {
    content.push_back({visible(dst), {}});
  }

  std::map<uint64_t, Rect> nodes;
  std::map<const Paragraph*, Rect> paragraphs;
  std::vector<Drawn> content;

 private:
  Rect visible(Rect local) const { return intersect(toRoot(local), clipBounds()); }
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
  LayoutRecorder drawn;
  view.paint(drawn);
  const Size window = view.media().size;
  const double slack = 0.5;
  auto quoted = [](const std::string& t) { return "\"" + t + "\""; };
  auto fault = [&](const Rect& where, const std::string& what) {
    faults.push_back(page + ": " + what + " (key " + keyAround(view, where) + ")");
  };

  // Texts as laid out.
  std::function<void(Element&)> walk = [&](Element& e) {
    RenderBox* box = dynamic_cast<RenderElement*>(&e) ? e.renderObject() : nullptr;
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
    const bool control = reachableControl(n.data) && n.showing;
    if (control) {
      const auto v = drawn.nodes.find(n.data.id);
      const Rect r = v != drawn.nodes.end() ? v->second : n.rect;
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
      fault(b.visible, "the " + name(*b.node) + " overlaps the " + name(*a.node) + " (key " +
                           keyAround(view, a.visible) + ")");
    }

  // Content past the window's edges.
  for (const auto& c : drawn.content) {
    const Rect& r = c.visible;
    if (r.width <= 0 || r.height <= 0) continue;
    if (r.x < -slack || r.y < -slack || r.x + r.width > window.width + slack ||
        r.y + r.height > window.height + slack)
      fault(r, (c.text.empty() ? std::string("content") : "text " + quoted(c.text)) +
                   " drawn outside the window");
  }
  return faults;
}

}  // namespace quelvo::testing
