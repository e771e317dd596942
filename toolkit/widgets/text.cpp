/*
 * Turns styled text, icon glyphs and image assets into widgets and the render boxes behind them.
 * Text passes from TextWidget, which resolves theme, locale and media, through a stateful wrapper
 * if it is selectable, to ParagraphWidget, whose updateRender copies the inputs into
 * RenderParagraph and marks when they need shaping again. For selectable text the render box turns
 * pointer events into byte offsets and calls SelectableTextState, which owns the selection and
 * rebuilds the paragraph with the new range. Icons take the same paragraph path with a single
 * glyph.
 */
#include "widgets/text.h"

#include <cmath>

#include "widgets/basic.h"
#include "widgets/canvas.h"
#include "widgets/focus_traversal.h"
#include "widgets/inherited.h"
#include "widgets/paragraph_shaping.h"
#include "widgets/render.h"
#include "widgets/render_image.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// Shapes, measures and paints one paragraph. updateRender writes the inputs, while performLayout
// produces paragraph and scale, so painting and hit testing have nothing to work on until a layout
// has run.
class RenderParagraph : public RenderBox {
 public:
  std::vector<TextSpan> spans;
  TextStyle base;
  ParagraphOptions po;
  bool scaleDown = false;
  std::string label;
  std::optional<Paragraph> paragraph;
  SelectionClient* client = nullptr;
  // Guards the raw client pointer, which does not keep the state alive; live() tests both at each
  // event.
  Alive clientAlive;
  TextSelection selection;
  Color selectionColor;
  GestureHandlers handlers;
  // Root coordinates of the drag point. Updates arrive as deltas and are summed here.
  Offset dragAt;
  double scale = 1;
  bool stale = true;      // inputs changed since the paragraph was shaped
  double shapedFor = -1;  // the width it was shaped for
  double shapedMin = -1;  // and the least width its box may take

  std::string debugText() const override {
    std::string t;
    for (auto& s : spans) t += s.text;
    return t;
  }
  std::optional<Color> debugColor() const override { return base.color; }
  std::string debugLabel() const override { return label; }
  // Without a client there are no gestures and hitSelf() is false, so plain text claims no pointer
  // input for itself.
  GestureHandlers* gestures() override { return client ? &handlers : nullptr; }

  void paint(Canvas& canvas) override {
    if (!paragraph) return;
    if (scale != 1) {
      canvas.save();
      canvas.scale(scale, scale);
      paintText(canvas);
      canvas.restore();
    } else {
      paintText(canvas);
    }
  }

  size_t indexAt(Offset local) const {
    // A local point is in painted coordinates, the paragraph in unscaled ones: at scale 0.5, x =
    // 40 looks up x = 80. The scale is 0 when the box has no width, and the guard then avoids
    // dividing by it.
    return paragraph ? paragraph->indexAt(local * (scale > 0 ? 1 / scale : 1)) : 0;
  }
  SelectionClient* live() const { return client && clientAlive ? client : nullptr; }
  void bindGestures() {
    handlers.dragAxis = GestureHandlers::DragAxis::text;
    // The index comes from the local point; the client also gets the root point, for counting
    // clicks and placing the menu.
    handlers.onTapDown = [this](Offset local) {
      if (auto* c = live()) c->selectionPointerDown(indexAt(local), local + globalOffset());
    };
    handlers.onDragStart = [this](Offset global) { dragAt = global; };
    handlers.onDragUpdate = [this](Offset delta) {
      dragAt = dragAt + delta;
      // The box's origin is taken off at each update, so the index stays right if the box moves
      // during the drag.
      if (auto* c = live()) c->selectionDragTo(indexAt(dragAt - globalOffset()));
    };
    handlers.onDragEnd = [this](Offset) {
      if (auto* c = live()) c->selectionDragEnd();
    };
    handlers.onSecondaryTap = [this](Offset local) {
      if (auto* c = live()) c->selectionContextMenu(indexAt(local), local + globalOffset());
    };
  }

 protected:
  Size performLayout(const Constraints& c) override {
    ParagraphOptions o = po;
    // Scaled-down text is shaped with no width limit, so it does not wrap; its natural width is
    // compared with the box below.
    o.maxWidth = scaleDown ? kInfinity : c.maxWidth;
    // Shaping is the costly part of a frame: reuse it while nothing it depends on changed.
    if (stale || !paragraph || shapedFor != o.maxWidth || shapedMin != c.minWidth) {
      // Records the incoming limits before the right-to-left pass narrows o.maxWidth. Recording
      // the narrowed width would make the next layout with equal constraints shape again.
      shapedFor = o.maxWidth;
      shapedMin = c.minWidth;
      paragraph.emplace(spans, base, o);
      // Right to left, start-aligned lines stand against the end of the width they were broken
      // for: a box narrower than that breaks them again for its own width, so they stay inside.
      if (o.direction == TextDirection::rtl && o.align == TextAlign::start &&
          std::isfinite(o.maxWidth)) {
        // With a limit of 300 and a widest line of 120, the text is broken again for 120, or for
        // 200 if the least width is 200.
        const double own = std::max(paragraph->size().width, c.minWidth);
        if (own < o.maxWidth) {
          o.maxWidth = own;
          paragraph.emplace(spans, base, o);
        }
      }
      stale = false;
    }
    Size s = paragraph->size();
    scale = 1;
    // Text 400 wide and 20 high in a width of 100 gets scale 0.25 and the size 100 by 5. Text that
    // fits is never enlarged.
    if (scaleDown && s.width > c.maxWidth && s.width > 0) {
      scale = c.maxWidth / s.width;
      s = {c.maxWidth, s.height * scale};
    }
    return s;
  }
  bool hitSelf(Offset) const override { return client != nullptr; }

 private:
  void paintText(Canvas& canvas) {
    // The highlight is painted first so that the glyphs stay on top of it.
    if (client && !selection.collapsed())
      for (const Rect& r : paragraph->selectionRects(selection.start(), selection.end()))
        canvas.drawRect(r, Paint{.color = selectionColor});
    canvas.drawParagraph(*paragraph, {});
  }
};

// Keeps the selection of a selectable text and answers its keys and menu.
class SelectableTextWidget : public StatefulWidget {
 public:
  // Const and shared with the widget, so the state copies it before filling in the selection
  // fields.
  std::shared_ptr<const ParagraphWidget> paragraph;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "SelectableText"; }
};

// Holds the selection as byte offsets into the joined text of all spans. A change made through
// select() rebuilds, and the rebuild carries the new range to the render box.
class SelectableTextState : public State<SelectableTextWidget>, public SelectionClient {
 public:
  void didUpdateWidget(const SelectableTextWidget& old) override {
    // Offsets into the old spans may fall anywhere in new ones, so changed content drops the
    // selection; a rebuild with equal spans keeps it.
    if (old.paragraph->spans != widget().paragraph->spans) sel_ = {};
  }
  Widget build(BuildContext& context) override {
    auto p = std::make_shared<ParagraphWidget>(*widget().paragraph);
    size_t n = text().size();
    // Keeps both offsets within the text: selected() calls substr, which throws if its start lies
    // past the end.
    sel_ = {std::min(sel_.base, n), std::min(sel_.extent, n)};
    p->client = this;
    p->clientAlive = alive();
    p->selection = sel_;
    p->selectionColor = themeOf(context).selection;
    return Focus({.node = &focus_,
                  .skipTraversal = true,
                  .onKey = [this](const KeyEvent& e) { return onKey(e); },
                  .onFocusChange =
                      [this](bool in) {
                        // Losing the focus clears the selection, except while the menu is open,
                        // since a Copy chosen there still needs the range.
                        if (!in && !menuOpen_ && !sel_.collapsed()) setState([&] { sel_ = {}; });
                      },
                  .child = p});
  }

  void selectionPointerDown(size_t index, Offset global) override {
    focus_.requestFocus();
    int clicks = clicks_.press(global);
    const std::string t = text();
    if (clicks == 1) return select({index, index});
    // Two clicks take the word, any higher count the line. A single click has returned above with
    // an empty range, which leaves nothing to publish.
    auto [s, e] = clicks == 2 ? wordRangeAt(t, index) : lineRangeAt(t, index);
    select({s, e});
    publish();
  }
  // The base stays where the press put it, so dragging back past it selects on the other side.
  void selectionDragTo(size_t index) override { select({sel_.base, index}); }
  void selectionDragEnd() override { publish(); }
  void selectionContextMenu(size_t index, Offset global) override {
    focus_.requestFocus();
    // A click inside the selection or on its edge keeps it for the menu; elsewhere it collapses to
    // the click first.
    if (index < sel_.start() || index > sel_.end()) select({index, index});
    spawn(menu(global), "selectable text menu");
  }

 private:
  std::string text() const {
    std::string t;
    for (const auto& s : widget().paragraph->spans) t += s.text;
    return t;
  }
  std::string selected() const { return text().substr(sel_.start(), sel_.end() - sel_.start()); }
  void select(TextSelection s) {
    // Pointer moves within one character give the same range and cost no rebuild.
    if (!(s == sel_)) setState([&] { sel_ = s; });
  }
  void publish() {
    // An empty selection leaves the primary selection as it was.
    if (!sel_.collapsed()) setPrimarySelection(selected());
  }
  void copy() {
    if (!sel_.collapsed()) copyToClipboard(selected());
  }
  bool onKey(const KeyEvent& e) {
    if (!e.down) return false;
    if (isCopyKey(e)) return copy(), true;
    if (isContextMenuKey(e)) {
      // A key has no pointer position, so the menu opens at the text's bottom left corner.
      Rect r = context().globalRect();
      spawn(menu({r.x, r.y + r.height}), "selectable text menu");
      return true;
    }
    // A copy, because select() compares the new range with sel_ to decide whether to rebuild.
    TextSelection s = sel_;
    if (!applySelectionKey(e, text(), s)) return false;
    select(s);
    if (e.shift || e.ctrl) publish();
    return true;
  }
  Task<void> menu(Offset at) {
    // Taken before the wait: the state may be gone when the choice arrives, and no member may be
    // touched until this has been tested.
    auto alive = this->alive();
    // Set before the menu is shown, because the focus handler reads it.
    menuOpen_ = true;
    TextMenuAbilities can{.copy = !sel_.collapsed(), .selectAll = !text().empty()};
    auto shown = showTextMenu(context(), at, can);
    auto choice = co_await shown;
    if (!alive) co_return;
    // Cleared ahead of the next test, so a menu dismissed without a choice resets it too.
    menuOpen_ = false;
    if (!choice) co_return;
    if (*choice == "copy") copy();
    if (*choice == "select-all") {
      select({0, text().size()});
      publish();
    }
  }

  TextSelection sel_;
  FocusNode focus_{"selectable-text"};
  ClickCounter clicks_;
  bool menuOpen_ = false;
};

std::unique_ptr<StateBase> SelectableTextWidget::createState() const {
  return std::make_unique<SelectableTextState>();
}

class RenderImage : public RenderImageBox {
 public:
  std::string asset;
};

}  // namespace

// Scales src by one factor and centres it in dst; only fill may distort it. For 200x100 in
// 100x100, sx is 0.5 and sy is 1: contain gives 100x50, 25 down from the top, and cover gives
// 200x100, starting 50 left of dst. An empty src returns dst, which also avoids dividing by zero.
Rect fitRect(BoxFit fit, Size src, Rect dst) {
  if (src.isEmpty()) return dst;
  double sx = dst.width / src.width, sy = dst.height / src.height, k = 1;
  switch (fit) {
    case BoxFit::fill:
      return dst;
    case BoxFit::contain:
      k = std::min(sx, sy);
      break;
    case BoxFit::cover:
      k = std::max(sx, sy);
      break;
    case BoxFit::none:
      k = 1;
      break;
    case BoxFit::scaleDown:
      // The cap of 1 keeps an image smaller than dst at its own size.
      k = std::min(1.0, std::min(sx, sy));
      break;
  }
  Size s{src.width * k, src.height * k};
  Offset at = Alignment::center().along(dst.size(), s);
  return {dst.x + at.x, dst.y + at.y, s.width, s.height};
}

std::string TextWidget::plainText() const {
  std::string t;
  for (auto& s : spans) t += s.text;
  return t;
}

Widget TextWidget::build(BuildContext& context) const {
  const auto& theme = themeOf(context);
  const auto& locale = localeOf(context);
  const auto& media = mediaOf(context);
  auto w = std::make_shared<ParagraphWidget>();
  w->spans = spans;
  // Works on the copied spans, so plainText() still returns the text as given.
  if (o.upperCase)
    for (auto& s : w->spans) s.text = upperCase(s.text, locale.locale);
  w->base = theme.text.merge(o.style);
  w->po.maxLines = o.maxLines;
  w->po.overflow = o.overflow;
  w->po.align = o.align;
  w->po.direction = o.direction.value_or(locale.direction);
  w->po.textScale = media.textScale;
  w->scaleDown = o.scaleDown;
  if (o.selectable) {
    auto s = std::make_shared<SelectableTextWidget>();
    // The client and selection fields are still unset here; the state fills them in on its own
    // copy at each build.
    s->paragraph = std::move(w);
    return s;
  }
  return w;
}

Widget Text(std::string text, TextOptions options) {
  auto w = std::make_shared<TextWidget>();
  // The key is copied out before options is moved from.
  w->key = options.key;
  w->spans = {{std::move(text), {}}};
  w->o = std::move(options);
  return w;
}

Widget RichText(std::vector<TextSpan> spans, TextOptions options) {
  auto w = std::make_shared<TextWidget>();
  w->key = options.key;
  w->spans = std::move(spans);
  w->o = std::move(options);
  return w;
}

std::unique_ptr<RenderBox> ParagraphWidget::createRender() const {
  return std::make_unique<RenderParagraph>();
}
void ParagraphWidget::updateRender(RenderBox& r) const {
  auto& p = static_cast<RenderParagraph&>(r);
  // Compared before the copy below overwrites the old values. Only inputs that affect shaping
  // count, so a new selection or label keeps the shaped paragraph. po.maxWidth is left out because
  // performLayout sets it from the constraints.
  bool same = p.spans == spans && p.base == base && p.po.maxLines == po.maxLines &&
              p.po.overflow == po.overflow && p.po.align == po.align &&
              p.po.direction == po.direction && p.po.textScale == po.textScale &&
              p.scaleDown == scaleDown;
  if (!same) p.stale = true;
  p.spans = spans, p.base = base, p.po = po, p.scaleDown = scaleDown, p.label = label;
  bool rebind = p.client != client;
  p.client = client, p.clientAlive = clientAlive, p.selection = selection,
  p.selectionColor = selectionColor;
  // The handlers look the client up at each event, so they need binding only when the pointer
  // changes.
  if (rebind && client) p.bindGestures();
}

namespace {
// Icons that point along the reading direction, with their mirror image in the icon font: a
// right-to-left locale shows the other one (a back arrow points right there).
uint32_t mirroredGlyph(uint32_t cp) {
  static const std::pair<uint32_t, uint32_t> pairs[] = {
      {0xe5c4, 0xe5c8},  // arrow back / forward
      {0xe5cb, 0xe5cc},  // chevron left / right
      {0xe5e0, 0xe5e1},  // arrow back / forward (iOS)
      {0xe408, 0xe409},  // navigate before / next
      {0xe314, 0xe315},  // keyboard arrow left / right
      {0xe5dc, 0xe5dd},  // first / last page
  };
  // Matches either side of a pair, so the swap works both ways; other code points come back
  // unchanged.
  for (const auto& [a, b] : pairs) {
    if (cp == a) return b;
    if (cp == b) return a;
  }
  return cp;
}
}  // namespace

Widget IconWidget::build(BuildContext& context) const {
  // One glyph of the icon font, sized as a square box.
  const auto& theme = themeOf(context);
  std::string glyph;
  uint32_t cp = icon.codepoint;
  // Limited to the default icon font, because the pairs are code points of that font and may be
  // other drawings elsewhere.
  if (icon.family == IconData{}.family && localeOf(context).direction == TextDirection::rtl)
    cp = mirroredGlyph(cp);
  // Encodes the code point as UTF-8, since spans hold bytes: 0xe5c4 falls in the three-byte case
  // and becomes ee 97 84.
  if (cp < 0x80)
    glyph += static_cast<char>(cp);
  else if (cp < 0x800)
    glyph += static_cast<char>(0xc0 | (cp >> 6)), glyph += static_cast<char>(0x80 | (cp & 0x3f));
  else if (cp < 0x10000)
    glyph += static_cast<char>(0xe0 | (cp >> 12)),
        glyph += static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
        glyph += static_cast<char>(0x80 | (cp & 0x3f));
  else
    glyph += static_cast<char>(0xf0 | (cp >> 18)),
        glyph += static_cast<char>(0x80 | ((cp >> 12) & 0x3f)),
        glyph += static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
        glyph += static_cast<char>(0x80 | (cp & 0x3f));
  auto p = std::make_shared<ParagraphWidget>();
  p->spans = {{glyph, {}}};
  // The theme's text colour must hold a value: it is dereferenced even when o.color is given.
  p->base = TextStyle{.family = icon.family,
                      .size = o.size,
                      .weight = FontWeight::regular,
                      .color = o.color.value_or(*theme.text.color),
                      .height = 1.0};
  p->label = o.semanticLabel;
  auto box = std::make_shared<AlignWidget>();
  box->o.child = p;
  auto sized = std::make_shared<ConstrainedBoxWidget>();
  sized->o.width = o.size, sized->o.height = o.size, sized->o.child = box;
  return sized;
}

Widget Icon(IconData icon, IconOptions options) {
  auto w = std::make_shared<IconWidget>();
  w->key = options.key;
  w->icon = std::move(icon);
  w->o = std::move(options);
  return w;
}

std::unique_ptr<RenderBox> ImageWidget::createRender() const {
  return std::make_unique<RenderImage>();
}
void ImageWidget::updateRender(RenderBox& r) const {
  auto& img = static_cast<RenderImage&>(r);
  // Loads when the asset changes, and asks again at each update while no image is held.
  if (img.asset != o.asset || !img.image) img.image = loadImage(o.asset);
  img.asset = o.asset;
  img.look = {o.width, o.height, o.fit, o.tint, o.semanticLabel};
}

Widget Image(ImageOptions options) { return withOptions<ImageWidget>(std::move(options)); }

// The result points into the render box, so it must not outlive the box, and a later layout may
// replace what it points at. Other kinds of box, and paragraphs not laid out yet, give an empty
// result.
ShapedText shapedTextOf(const RenderBox& box) {
  const auto* p = dynamic_cast<const RenderParagraph*>(&box);
  if (!p || !p->paragraph) return {};
  return {
      .paragraph = &*p->paragraph,
      .scale = p->scale,
      .linesClipped = p->po.overflow == TextOverflow::clip && p->paragraph->didExceedMaxLines()};
}

}  // namespace quelvo
