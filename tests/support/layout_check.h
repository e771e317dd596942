#pragma once
// What a user would see wrong in a painted page's layout: a word broken across lines although it
// fits the line, text larger than its box (overflowing it or cut off), two controls whose hit
// areas overlap, a row or column overflowed by its children, and text cut by the window's edge.
// Each fault names the page, the key of the innermost keyed widget around it and the text or
// control concerned. Texts of a scrollable may run past the window (they scroll into view); others
// may not.
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/semantics_check.h"
#include "widgets/basic.h"
#include "widgets/paragraph_shaping.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/tracking_canvas.h"

namespace quelvo::testing {

// Follows one paint: where each paragraph landed, and for each semantics node its visible
// (clipped) area, the clips around it (a scroll view's viewport among them) and whether a fill over
// the whole window (a page's background, a dialog's barrier) was painted over it afterwards.
class LayoutRecorder : public TrackingCanvas {
 public:
  explicit LayoutRecorder(Size window) : window_(window) {}
  void save() override {
    TrackingCanvas::save();
    clipDepth_.push_back(clips_.size());
  }
  void restore() override {
    TrackingCanvas::restore();
    if (clipDepth_.empty()) return;
    clips_.resize(clipDepth_.back());
    clipDepth_.pop_back();
  }
  void clipRect(Rect r) override {
    TrackingCanvas::clipRect(r);
    clips_.push_back(toRoot(r));
  }
  struct Drawn {
    Rect visible;  // root px, inside the clip
    Rect whole;    // root px, unclipped
    Rect clip;
    std::string text;
  };
  struct Node {
    Rect visible;
    size_t order = 0;  // fills over the whole window painted before it
    std::vector<Rect> clips;
    size_t end = 0;  // opaque fills painted before its subtree ended
  };
  bool wantsSemantics() const override { return true; }
  void beginSemantics(const SemanticsData& d, Size size) override {
    nodes[d.id] = {intersect(toRoot(Rect::fromOffsetSize({}, size)), clipBounds()), fills, clips_};
    open_.push_back(d.id);
  }
  void endSemantics() override {
    if (open_.empty()) return;
    nodes[open_.back()].end = opaque_.size();
    open_.pop_back();
  }
  // Whether the node lies under another page or layer (a whole-window fill painted after it) or
  // under opaque surfaces painted after it everywhere it shows (a sheet opened over it).
  bool covered(uint64_t id) const {
    const auto n = nodes.find(id);
    if (n == nodes.end()) return false;
    if (n->second.order < fills) return true;
    const Rect& r = n->second.visible;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) {
        const Offset at{r.x + r.width * (i + 0.5) / 5, r.y + r.height * (j + 0.5) / 5};
        bool hidden = false;
        for (size_t k = n->second.end; k < opaque_.size() && !hidden; ++k)
          hidden = opaque_[k].contains(at);
        if (!hidden) return false;
      }
    return true;
  }
  void drawParagraph(const Paragraph& p, Offset at) override {
    const Rect local = Rect::fromOffsetSize(at, p.size());
    paragraphs[&p] = visible(local);
    drawnText[&p] = texts.size();
    record(local, p.text());
  }
  void drawPath(const Path& p, const Paint& paint) override {
    const Rect r = visible(p.bounds());
    const bool filled = !paint.stroke && (paint.gradient || paint.color.a > 0);
    if (!paint.stroke && (paint.gradient || paint.color.a >= 0.95)) opaque_.push_back(r);
    if (filled && r.x <= 0.5 && r.y <= 0.5 && r.x + r.width >= window_.width - 0.5 &&
        r.y + r.height >= window_.height - 0.5)
      ++fills;
  }

  std::map<uint64_t, Node> nodes;
  std::map<const Paragraph*, Rect> paragraphs;
  std::map<const Paragraph*, size_t> drawnText;  // its entry in texts
  std::vector<Drawn> texts;
  size_t fills = 0;

 private:
  Size window_;
  std::vector<Rect> clips_;
  std::vector<uint64_t> open_;
  std::vector<Rect> opaque_;  // visible areas of opaque fills, in paint order
  std::vector<size_t> clipDepth_;
  Rect visible(Rect local) const { return intersect(toRoot(local), clipBounds()); }
  void record(Rect local, std::string text) {
    texts.push_back({visible(local), toRoot(local), clipBounds(), std::move(text)});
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

// Icon glyphs (the private use area) are drawn inside their box whatever their line's height.
inline bool readableText(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (cp > 0x20 && !(cp >= 0xE000 && cp <= 0xF8FF) && cp < 0xF0000) return true;
    i += len;
  }
  return false;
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
  auto px = [](Size s) {
    return std::to_string(static_cast<int>(std::round(s.width))) + "x" +
           std::to_string(static_cast<int>(std::round(s.height)));
  };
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
  auto cutByWindow = [&](const LayoutRecorder::Drawn& c) {
    const Rect &r = c.whole, &k = c.clip;
    if (c.visible.width <= 0 || c.visible.height <= 0) return false;
    return (r.x < -slack && k.x <= slack) || (r.y < -slack && k.y <= slack) ||
           (r.x + r.width > window.width + slack && k.x + k.width >= window.width - slack) ||
           (r.y + r.height > window.height + slack && k.y + k.height >= window.height - slack);
  };
  std::function<void(Element&, bool)> walk = [&](Element& e, bool scrolled) {
    // Content of a scrollable may run past the window: it scrolls into view.
    scrolled = scrolled || scrollControllerOf(e) != nullptr;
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
      if (readableText(p.text()) &&
          (natural.width > box->size.width + slack || natural.height > box->size.height + slack))
        fault(r, "text " + quoted(p.text()) + " larger than its box (" + px(natural) + " in " +
                     px(box->size) + ")");
      if (shaped.linesClipped) fault(r, "text " + quoted(p.text()) + " cut off after its lines");
      for (const auto& word : wordsCutThoughTheyFit(p, lineWidthOf(*box)))
        fault(r, "word " + quoted(word) + " broken inside though it fits the line, in " +
                     quoted(p.text()));
    }
    if (shaped.paragraph && !scrolled) {
      const auto d = drawn.drawnText.find(shaped.paragraph);
      if (d != drawn.drawnText.end() && cutByWindow(drawn.texts[d->second]))
        fault(drawn.texts[d->second].visible,
              "text " + quoted(shaped.paragraph->text()) + " drawn past the window's edge");
    }
    e.visitChildren([&](Element& c) { walk(c, scrolled); });
  };
  if (auto* root = view.rootElement()) walk(*root, false);

  // Controls: each one's visible area against those of the controls beside it (a control inside
  // another one is part of it).
  // Scroll views' viewports: a control that scrolls passes under the bars over its view.
  std::vector<Rect> viewports;
  std::function<void(Element&)> findViewports = [&](Element& e) {
    if (scrollControllerOf(e) != nullptr)
      if (RenderBox* r = e.renderObject()) viewports.push_back(r->globalRect());
    e.visitChildren(findViewports);
  };
  if (auto* root = view.rootElement()) findViewports(*root);
  auto same = [](const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) < 0.5 && std::abs(a.y - b.y) < 0.5 &&
           std::abs(a.width - b.width) < 0.5 && std::abs(a.height - b.height) < 0.5;
  };
  // The overlay entry each control is drawn in (a banner sliding over a page is a layer of its
  // own): found through the boxes that declare semantics at the control's place.
  std::vector<std::pair<Rect, std::string>> declared;
  std::function<void(Element&)> findDeclared = [&](Element& e) {
    const auto* w = e.widget().get();
    RenderBox* r = dynamic_cast<RenderElement*>(&e) ? e.renderObject() : nullptr;
    if (r && (dynamic_cast<const SemanticsWidget*>(w) ||
              dynamic_cast<const GestureDetectorWidget*>(w))) {
      std::string entry;
      for (const RenderBox* up = r; up && entry.empty(); up = up->parent)
        if (up->element && up->element->widget()->key.value().rfind("overlay-entry-", 0) == 0)
          entry = up->element->widget()->key.value();
      declared.emplace_back(r->globalRect(), entry);
    }
    e.visitChildren(findDeclared);
  };
  if (auto* root = view.rootElement()) findDeclared(*root);
  auto entryOf = [&](const Rect& rect) {
    for (const auto& [r, entry] : declared)
      if (same(r, rect)) return entry;
    return std::string();
  };
  struct Control {
    const SemanticsNode* node;
    Rect visible;
    std::vector<const SemanticsNode*> within;
    std::vector<size_t> scrolledIn;  // per viewport, the clips of its size around it
  };
  std::vector<Control> controls;
  const SemanticsNode tree = collectSemantics(view);
  std::vector<const SemanticsNode*> open;
  std::function<void(const SemanticsNode&)> visit = [&](const SemanticsNode& n) {
    const bool control = reachableControl(n.data) && n.showing && !drawn.covered(n.data.id);
    if (control) {
      const auto v = drawn.nodes.find(n.data.id);
      const Rect r = v != drawn.nodes.end() ? v->second.visible : n.rect;
      // Counted, not just found: a view as large as the window clips like the window around it.
      std::vector<size_t> in(viewports.size(), 0);
      if (v != drawn.nodes.end())
        for (size_t i = 0; i < viewports.size(); ++i)
          for (const Rect& clip : v->second.clips) in[i] += same(clip, viewports[i]);
      if (r.width > 0 && r.height > 0) controls.push_back({&n, r, open, in});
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
      // One scrolls in a view the other stands over (a bar, a button floating over a list), or
      // they are drawn in two overlay entries.
      if (a.scrolledIn != b.scrolledIn || entryOf(a.node->rect) != entryOf(b.node->rect)) continue;
      faults.push_back(page + ": the " + name(*b.node) + " (key " + keyAround(view, b.visible) +
                       ") overlaps the " + name(*a.node) + " (key " + keyAround(view, a.visible) +
                       ")");
    }

  return faults;
}

// The first shaped text at or under e, in build order; null when there is none.
inline const Paragraph* paragraphUnder(Element& e) {
  if (dynamic_cast<RenderElement*>(&e) && e.renderObject())
    if (const Paragraph* p = shapedTextOf(*e.renderObject()).paragraph) return p;
  const Paragraph* found = nullptr;
  e.visitChildren([&](Element& c) {
    if (!found) found = paragraphUnder(c);
  });
  return found;
}

}  // namespace quelvo::testing
