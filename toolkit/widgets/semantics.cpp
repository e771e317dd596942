/*
 * Builds the accessibility tree by painting the view into a canvas that records instead of
 * drawing. RenderSemantics brackets its children's painting with begin and end calls, and the
 * collector turns these into nested nodes and readable paragraphs into text nodes. resolve then
 * simplifies that raw tree: controls absorb what lies below them, and nodes that say nothing give
 * way to their children. Focus stops are marked last, on the resolved tree.
 */
#include "widgets/semantics.h"

#include <atomic>
#include <string>
#include <vector>

#include "widgets/focus.h"
#include "widgets/focus_stops.h"
#include "widgets/paragraph.h"
#include "widgets/root_view.h"
#include "widgets/tracking_canvas.h"

namespace quelvo {
namespace {

class RenderSemantics : public RenderBox {
 public:
  SemanticsOptions o;
  std::optional<bool> debugEnabled() const override { return o.enabled; }
  void paint(Canvas& canvas) override {
    // An ordinary canvas gets the children alone, so the node data is not put together for normal
    // frames.
    if (!canvas.wantsSemantics()) return paintChildren(canvas);
    SemanticsData d;
    d.id = id_;
    d.role = o.role.value_or(SemanticsRole::none);
    d.label = o.label, d.description = o.description, d.value = o.value;
    // Puts the caret behind the last character, counted in code points and not in bytes.
    if (o.value) d.caret = utf8Chars(*o.value);
    d.checked = o.checked, d.selected = o.selected, d.expanded = o.expanded, d.enabled = o.enabled;
    d.obscured = o.obscured, d.live = o.liveRegion, d.hidden = o.hidden, d.merge = o.merge;
    d.onPress = o.onPress;
    d.onTextEdit = o.onTextEdit;
    if (FocusNode* node = o.focusNode.get()) {
      d.focusNode = o.focusNode;
      d.focusable = true;
      d.focused = node->hasFocus();
      // Captures the borrowed handle and not the node, since the action may run after the node is
      // gone.
      d.onFocus = [borrowed = o.focusNode] {
        if (auto* n = borrowed.get()) n->requestFocus();
      };
    }
    d.box = this;
    d.alive = alive();
    canvas.beginSemantics(d, size);
    paintChildren(canvas);
    canvas.endSemantics();
  }

 protected:
  Size performLayout(const Constraints& c) override {
    if (auto* ch = onlyChild()) {
      ch->offset = {};
      return ch->layout(c);
    }
    return c.smallest();
  }

 private:
  static size_t utf8Chars(const std::string& s) {
    size_t n = 0;
    // Continuation bytes look like 10xxxxxx and are skipped, so the two bytes of "é" count once.
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n;
  }
  // Belongs to the render object, so the node keeps its id from one collection to the next while
  // its options change.
  uint64_t id_ = nextSemanticsId();
};

// Icon glyphs come from the private use area: they are no text to read.
bool readable(const std::string& s) {
  // Decodes UTF-8 and stops at the first code point that is neither private use nor a space or
  // control character. An empty string, or one of icons and spaces, is not readable.
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off at the end counts as text; decoding it would read past the string.
    if (i + len > s.size()) return true;
    // The mask keeps the payload bits of the lead byte. EE 80 81 has length 3: 0xEE & 0x0F is 0xE,
    // and two steps of six bits make 0xE001, an icon.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    bool pua = (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000;
    if (!pua && cp > 0x20) return true;
    i += len;
  }
  return false;
}

class SemanticsCollector : public TrackingCanvas {
 public:
  explicit SemanticsCollector(SemanticsNode& root) { open_.push_back(&root); }
  bool wantsSemantics() const override { return true; }
  void beginSemantics(const SemanticsData& data, Size size) override {
    // Inside a hidden node further begins are counted too, so that their ends pair up and
    // collecting resumes only after the outermost hidden node closes.
    if (hidden_ > 0 || data.hidden) {
      ++hidden_;
      return;
    }
    SemanticsNode n;
    n.data = data;
    n.rect = toRoot(Rect::fromOffsetSize({}, size));
    n.showing = TrackingCanvas::intersect(n.rect, clipBounds()).width > 0 &&
                TrackingCanvas::intersect(n.rect, clipBounds()).height > 0;
    // Growing this vector may move its elements, but open_ holds no pointer into it at this
    // moment: the parent is the innermost open node, and its earlier children are closed.
    SemanticsNode* parent = open_.back();
    parent->children.push_back(std::move(n));
    open_.push_back(&parent->children.back());
    textCounts_.push_back(0);
  }
  void endSemantics() override {
    if (hidden_ > 0) {
      --hidden_;
      return;
    }
    // The root stays open. It has no entry in textCounts_, which is therefore one shorter than
    // open_; rootTexts_ counts for it.
    if (open_.size() > 1) open_.pop_back(), textCounts_.pop_back();
  }
  void drawParagraph(const Paragraph& p, Offset at) override {
    if (hidden_ > 0 || !readable(p.text())) return;
    SemanticsNode* parent = open_.back();
    SemanticsNode n;
    // Texts have no render object of their own here: their place under the parent names them.
    size_t ordinal = textCounts_.empty() ? rootTexts_++ : textCounts_.back()++;
    // The top bit keeps text ids apart from the counter's. The rest mixes the parent's id with the
    // text's position: under parent 7 the first text gets 7000021 ^ 1 = 7000020 and the second
    // 7000021 ^ 2 = 7000023. A text inserted before others shifts their ids.
    n.data.id = (uint64_t{1} << 63) | ((parent->data.id * 1000003u) ^ (ordinal + 1));
    n.data.role = SemanticsRole::text;
    n.data.label = p.text();
    n.data.alive = parent->data.alive;
    n.rect = toRoot(Rect::fromOffsetSize(at, p.size()));
    n.showing =
        intersect(n.rect, clipBounds()).width > 0 && intersect(n.rect, clipBounds()).height > 0;
    parent->children.push_back(std::move(n));
  }

 private:
  std::vector<SemanticsNode*> open_;
  std::vector<size_t> textCounts_;
  size_t rootTexts_ = 0;
  int hidden_ = 0;
};

// Roles read as one unit with everything below them. A role not listed here keeps its children as
// separate nodes.
bool mergingRole(SemanticsRole r) {
  switch (r) {
    case SemanticsRole::button:
    case SemanticsRole::toggleButton:
    case SemanticsRole::checkBox:
    case SemanticsRole::radioButton:
    case SemanticsRole::switchButton:
    case SemanticsRole::textField:
    case SemanticsRole::link:
    case SemanticsRole::header:
    case SemanticsRole::image:
    case SemanticsRole::tab:
      return true;
    default:
      return false;
  }
}

// Tells whether a control of its own lies anywhere below n; n itself is not tested. An implicit
// node does not count by its role, but does by its press or focus action.
bool actionable(const SemanticsNode& n) {
  for (const auto& c : n.children) {
    const auto& d = c.data;
    if (d.onPress || d.onFocus || d.role == SemanticsRole::textField ||
        (!d.implicit && mergingRole(d.role)))
      return true;
    if (actionable(c)) return true;
  }
  return false;
}

// Folds the subtree of n into n: its texts label n (unless n names itself), its action and states
// fill what n leaves open.
void fold(SemanticsData& into, const SemanticsNode& n, std::vector<std::string>& texts) {
  // Goes depth first, a child before its own subtree, so where several nodes offer an action or a
  // state the first in paint order wins. focused is the exception: one focused node below is
  // enough.
  for (const auto& c : n.children) {
    const auto& d = c.data;
    if (!d.label.empty()) texts.push_back(d.label);
    if (!into.onPress && d.onPress) into.onPress = d.onPress;
    // The focus action, the flag and the node are taken together, so they describe the same
    // control.
    if (!into.onFocus && d.onFocus)
      into.onFocus = d.onFocus, into.focusable = true, into.focusNode = d.focusNode;
    into.focused = into.focused || d.focused;
    if (into.role == SemanticsRole::none && d.role != SemanticsRole::text) into.role = d.role;
    if (!into.enabled) into.enabled = d.enabled;
    if (!into.checked) into.checked = d.checked;
    if (!into.selected) into.selected = d.selected;
    if (!into.expanded) into.expanded = d.expanded;
    if (!into.value) into.value = d.value, into.caret = d.caret;
    fold(into, c, texts);
  }
}

// The folded texts joined by spaces, leaving out those that repeat `skip`.
std::string joinedTexts(const std::vector<std::string>& texts, const std::string& skip) {
  std::string out;
  for (const auto& t : texts) {
    // Only a text equal to skip as a whole is left out; one that merely contains it stays.
    if (!skip.empty() && t == skip) continue;
    out += (out.empty() ? "" : " ") + t;
  }
  return out;
}

bool toggleRole(SemanticsRole r) {
  return r == SemanticsRole::switchButton || r == SemanticsRole::checkBox ||
         r == SemanticsRole::radioButton || r == SemanticsRole::toggleButton;
}

// The texts below a toggle that show its name or its description stay as its children, so
// that its labelled-by and described-by relations have something to point at.
void keepLabelTexts(const SemanticsNode& n, const SemanticsData& d,
                    std::vector<SemanticsNode>& out) {
  for (const auto& c : n.children) {
    if (c.data.role == SemanticsRole::text && !c.data.label.empty() &&
        (c.data.label == d.label || c.data.label == d.description))
      out.push_back(c);
    keepLabelTexts(c, d, out);
  }
}

// Returns the nodes that take n's place in its parent: n itself, or its children when n has
// nothing to say.
std::vector<SemanticsNode> resolve(SemanticsNode n) {
  auto& d = n.data;
  bool merging = d.merge || d.live || mergingRole(d.role);
  // An implicit node is settled here by what it contains, whatever its role, merge or live flag
  // suggested above.
  if (d.implicit) {
    // A tappable area around other controls is no control itself.
    if (actionable(n))
      merging = false, d.role = SemanticsRole::none, d.onPress = nullptr, d.implicit = false;
    else
      merging = true;
  }
  if (merging) {
    std::vector<std::string> texts;
    SemanticsData folded = d;
    fold(folded, n, texts);
    bool ownLabel = !d.label.empty();
    d = std::move(folded);
    // A text field does not take the texts below it as its name. A button without a label over
    // "Save" and "Now" becomes "Save Now".
    if (d.role != SemanticsRole::textField && !texts.empty()) {
      if (!ownLabel) {
        d.label = joinedTexts(texts, {});
      } else if (d.merge) {
        // A control named by its own text (a label above a detector and a text that say the
        // same) is read once, not once per layer.
        const std::string rest = joinedTexts(texts, d.label);
        // Label "Wi-Fi" over the texts "Wi-Fi" and "On" becomes "Wi-Fi On". Without the merge flag
        // an own label stays as it is.
        if (!rest.empty()) d.label += " " + rest;
      }
    }
    std::vector<SemanticsNode> labels;
    // Tests the role after folding, which may have come from a child, and must run before
    // n.children is replaced. A toggle named by a single text keeps that text; a name joined from
    // two texts matches neither.
    if (toggleRole(d.role)) keepLabelTexts(n, d, labels);
    n.children = std::move(labels);
    return {std::move(n)};
  }
  // Children are resolved first, so a chain of empty nodes collapses from the bottom up.
  std::vector<SemanticsNode> kids;
  for (auto& c : n.children)
    for (auto& r : resolve(std::move(c))) kids.push_back(std::move(r));
  n.children = std::move(kids);
  bool empty = d.role == SemanticsRole::none && d.label.empty() && d.description.empty() &&
               !d.onPress && !d.live && !d.checked && !d.selected && !d.expanded;
  if (empty) return std::move(n.children);
  return {std::move(n)};
}

void flattenInto(const SemanticsNode& n, std::vector<const SemanticsNode*>& out) {
  for (const auto& c : n.children) {
    out.push_back(&c);
    flattenInto(c, out);
  }
}

}  // namespace

uint64_t nextSemanticsId() {
  // Starts at 1, so 0 is not handed out. Being atomic, it gives distinct ids across threads.
  static std::atomic<uint64_t> next{1};
  return next++;
}

std::unique_ptr<RenderBox> SemanticsWidget::createRender() const {
  return std::make_unique<RenderSemantics>();
}
void SemanticsWidget::updateRender(RenderBox& r) const { static_cast<RenderSemantics&>(r).o = o; }

Widget Semantics(SemanticsOptions options) {
  return withOptions<SemanticsWidget>(std::move(options));
}

// The wrapper is there with excluding false as well; having nothing to say, it then gives way to
// its children in resolve.
Widget ExcludeSemantics(Widget child, bool excluding) {
  return Semantics({.hidden = excluding, .child = std::move(child)});
}

// An empty label lets the texts below name the node; otherwise they are appended to the label.
Widget MergeSemantics(Widget child, std::string label) {
  return Semantics({.label = std::move(label), .merge = true, .child = std::move(child)});
}

// The raw root only gathers the top-level nodes and is not resolved itself; the returned root
// takes its size from the view's media.
SemanticsNode collectSemantics(RootView& view) {
  SemanticsNode raw;
  SemanticsCollector collector(raw);
  view.paint(collector);
  SemanticsNode root;
  root.rect = {0, 0, view.media().size.width, view.media().size.height};
  for (auto& c : raw.children)
    for (auto& r : resolve(std::move(c))) root.children.push_back(std::move(r));
  markFocusStops(view, root);
  return root;
}

// Lists a parent before its children and leaves out the root. The pointers lead into root, so they
// hold only while it lives unchanged.
std::vector<const SemanticsNode*> flattenSemantics(const SemanticsNode& root) {
  std::vector<const SemanticsNode*> out;
  flattenInto(root, out);
  return out;
}

const char* semanticsRoleName(SemanticsRole role) {
  switch (role) {
    case SemanticsRole::none:
      return "none";
    case SemanticsRole::button:
      return "button";
    case SemanticsRole::toggleButton:
      return "toggle button";
    case SemanticsRole::checkBox:
      return "check box";
    case SemanticsRole::radioButton:
      return "radio button";
    case SemanticsRole::switchButton:
      return "switch";
    case SemanticsRole::textField:
      return "text field";
    case SemanticsRole::text:
      return "text";
    case SemanticsRole::image:
      return "image";
    case SemanticsRole::list:
      return "list";
    case SemanticsRole::listItem:
      return "list item";
    case SemanticsRole::dialog:
      return "dialog";
    case SemanticsRole::page:
      return "page";
    case SemanticsRole::header:
      return "header";
    case SemanticsRole::link:
      return "link";
    case SemanticsRole::group:
      return "group";
    case SemanticsRole::tabList:
      return "tab list";
    case SemanticsRole::tab:
      return "tab";
  }
  // Reached for a value that matches none of the cases. The switch has no default, so compilers
  // that check enum switches can report a role without a name.
  return "none";
}

}  // namespace quelvo
