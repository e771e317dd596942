/*
 * Shows and edits a text field on top of a TextEditingController and a FocusNode, the caller's or
 * its own. TextFieldState builds an EditableWidget, which copies its values into RenderEditable;
 * that box lays out and paints the text and hands pointer positions back to the state as byte
 * offsets. Typing, composing, pasting, deleting and assistive edits go through apply(), where the
 * formatters run and onChanged is decided, while caret moves go straight to the controller. The
 * controller then notifies the field, which rebuilds, so the state must stay subscribed to the
 * objects in use.
 */
#include "widgets/text_field.h"

#include <algorithm>

#include "widgets/basic.h"
#include "widgets/canvas.h"
#include "widgets/inherited.h"
#include "widgets/render.h"
#include "widgets/root_view.h"
#include "widgets/semantics.h"
#include "widgets/text_field_parts.h"

namespace quelvo {

namespace {

// Start of the code point before byte i, found by stepping back over UTF-8 continuation bytes
// (10xxxxxx): in "a€", 1 + 3 bytes, offset 4 gives 1. Offset 0 stays 0.
size_t prevChar(const std::string& s, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  return i;
}

// The counterpart of prevChar(): in "a€" offset 1 gives 4. Offsets at or past the end give the
// size.
size_t nextChar(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) ++i;
  return i;
}

}  // namespace

namespace {

class TextFieldState;

// Lays out and paints text or hint, selection and caret. It keeps two strings: real, and shown,
// which holds bullets when the field is obscured. cursor, base and composing are offsets into
// real, while the paragraph counts in shown, so a crossing goes through inShown() one way and
// indexAt() the other.
class RenderEditable : public RenderBox, public TextInputTarget {
 public:
  // Not owned; stateAlive tells the gesture handlers whether it still exists.
  TextFieldState* state = nullptr;
  Alive stateAlive;
  std::string shown, hint, real;
  TextStyle style;
  Color hintColor, cursorColor, selectionColor;
  bool focused = false, enabled = true, caretOn = true;
  size_t cursor = 0, base = 0;
  TextRange composing;  // in the real text; drawn underlined
  int minLines = 1, maxLines = 1;
  double textScale = 1;
  TextDirection direction = TextDirection::ltr;
  std::optional<Paragraph> paragraph;
  // What the paragraph was laid out from. Laying out a long text is costly (pango walks it from
  // the start for every line), so a layout with the same inputs keeps the paragraph it has.
  struct LaidOut {
    std::vector<TextSpan> spans;
    TextStyle style;
    ParagraphOptions options;
    double lineHeight = 0;
  };
  std::optional<LaidOut> laidOut;
  GestureHandlers handlers;
  Offset dragAt;  // root coordinates of a selection drag

  void enterText(const std::string& text) override;
  FocusNode& inputFocus() override;
  // No caret while a range is selected, nor in the hidden phase of the blink.
  bool caretShown() const override { return focused && enabled && base == cursor && caretOn; }
  std::optional<Rect> caretRect() const override {
    // In root coordinates, and independent of the blink phase, unlike caretShown().
    if (!paragraph || !focused) return std::nullopt;
    Offset g = globalOffset();
    return Rect{g.x + caretX(), g.y, 1.5, lineHeight()};
  }
  // An empty right-to-left field waits for its text at its right edge.
  double caretX() const {
    // With no text the paragraph holds the hint, whose caret positions mean nothing here. The 1.5
    // is the caret's width, which keeps it inside the right edge.
    if (shown.empty()) return direction == TextDirection::rtl ? std::max(0.0, size.width - 1.5) : 0;
    return paragraph->caretX(inShown(cursor));
  }
  GestureHandlers* gestures() override { return &handlers; }
  // The byte offset in the real text nearest to a local point.
  size_t indexAt(Offset local) const {
    // While only the hint is shown, its offsets have no place in the real text.
    if (!paragraph || shown.empty()) return 0;
    size_t i = paragraph->indexAt(local);
    if (shown == real) return i;
    // Obscured: each bullet is 3 bytes and stands for one character.
    size_t chars = i / 3, b = 0;
    for (size_t n = 0; n < chars && b < real.size(); ++n) b = nextCharacter(real, b);
    return b;
  }
  void bindGestures();
  std::string debugText() const override { return real; }
  std::optional<bool> debugEnabled() const override { return enabled; }
  std::string debugLabel() const override { return hint; }
  bool hitSelf(Offset) const override { return true; }

  void paint(Canvas& canvas) override {
    if (!paragraph) return;
    canvas.save();
    // A single line is laid out without a width limit and may be wider than the field.
    canvas.clipRect(Rect::fromOffsetSize({}, size));
    if (base != cursor && !shown.empty())
      for (const Rect& r : paragraph->selectionRects(inShown(base), inShown(cursor)))
        canvas.drawRect(r, Paint{.color = selectionColor});
    canvas.drawParagraph(*paragraph, {});
    if (caretShown())
      canvas.drawRect({caretX(), 0, 1.5, lineHeight()}, Paint{.color = cursorColor});
    canvas.restore();
  }

 protected:
  double lineHeight() const {
    // 1.3 times the scaled font size, but no taller than the field and at least 1: size 15 at
    // scale 1 gives 19.5.
    return std::max(1.0, std::min(size.height, style.size.value_or(14) * textScale * 1.3));
  }
  // Covers the options that performLayout sets. One added there must be compared here too, or a
  // change to it would keep the old paragraph.
  static bool sameOptions(const ParagraphOptions& a, const ParagraphOptions& b) {
    return a.maxWidth == b.maxWidth && a.maxLines == b.maxLines && a.overflow == b.overflow &&
           a.textScale == b.textScale && a.align == b.align && a.direction == b.direction;
  }
  size_t inShown(size_t i) const {
    if (shown == real) return i;
    // Obscured: one bullet (3 bytes) per character before i.
    return utf8Length(real.substr(0, i)) * 3;
  }
  Size performLayout(const Constraints& c) override {
    bool empty = shown.empty();
    TextStyle s = style;
    // The hint stands in for missing text, in its own colour.
    if (empty) s.color = hintColor;
    // An unbounded parent gives no width to fill, so the field settles on 200.
    double width = std::isfinite(c.maxWidth) ? c.maxWidth : 200;
    std::vector<TextSpan> spans{{empty ? hint : shown, {}}};
    // Cuts the text in three to underline the composed part. The offsets belong to the real text,
    // so this applies only when that is what is shown, and only if the range lies inside it.
    if (!empty && shown == real && !composing.empty() && composing.end <= shown.size())
      spans = {{shown.substr(0, composing.start), {}},
               {shown.substr(composing.start, composing.end - composing.start),
                {.decoration = TextDecoration::underline}},
               {shown.substr(composing.end), {}}};
    // Several lines wrap at the field's width; a single line runs on, and paint() clips it.
    ParagraphOptions options{.maxWidth = maxLines > 1 ? width : kInfinity,
                             .maxLines = maxLines > 1 ? maxLines : 1,
                             .overflow = TextOverflow::clip,
                             .direction = direction,
                             .textScale = textScale};
    // Right to left, one line that fits stands at the field's right edge: laid out for the
    // field's width, the line stands against its end.
    if (direction == TextDirection::rtl && maxLines <= 1 &&
        Paragraph(spans, s, options).size().width <= width)
      options.maxWidth = width;
    if (!paragraph || !laidOut || laidOut->spans != spans || !(laidOut->style == s) ||
        !sameOptions(laidOut->options, options)) {
      paragraph.emplace(spans, s, options);
      // The height of a sample line in the same style is the unit in which minLines and maxLines
      // are measured.
      Paragraph one({{"Ag", {}}}, s, {.textScale = textScale});
      // spans is moved only now, after the paragraph has been built from it.
      laidOut = LaidOut{std::move(spans), s, options, one.size().height};
    }
    // A script taller than "Ag" (Arabic, Urdu) gets the height its own lines take.
    double lineH = laidOut->lineHeight;
    if (paragraph->lineCount() > 0)
      lineH = std::max(lineH, paragraph->size().height / paragraph->lineCount());
    // With lines of 20, minLines 2 and maxLines 4, a paragraph 20 high gives a field of 40, and
    // one 100 high gives 80.
    double h = std::max(paragraph->size().height, lineH * minLines);
    if (maxLines > 0) h = std::min(h, lineH * maxLines);
    return c.constrain({width, h});
  }
};

// Carries the values of one build from TextFieldState to RenderEditable. Its fields mirror those
// of the render box, so a new one must also be copied in updateRender.
class EditableWidget : public RenderWidget {
 public:
  TextFieldState* state = nullptr;
  Alive stateAlive;
  std::string shown, hint, real;
  TextStyle style;
  Color hintColor, cursorColor, selectionColor;
  bool focused = false, enabled = true, caretOn = true;
  size_t cursor = 0, base = 0;
  TextRange composing;  // in the real text; drawn underlined
  int minLines = 1, maxLines = 1;
  double textScale = 1;
  TextDirection direction = TextDirection::ltr;
  std::unique_ptr<RenderBox> createRender() const override {
    return std::make_unique<RenderEditable>();
  }
  void updateRender(RenderBox& r) const override {
    auto& e = static_cast<RenderEditable&>(r);
    // Tested before e.state is overwritten. The handlers read the state at each event, so they
    // need binding only when it is another one.
    bool rebind = e.state != state;
    e.state = state, e.shown = shown, e.hint = hint, e.real = real, e.style = style,
    e.hintColor = hintColor;
    e.cursorColor = cursorColor, e.focused = focused, e.enabled = enabled, e.cursor = cursor;
    e.selectionColor = selectionColor, e.caretOn = caretOn, e.base = base,
    e.stateAlive = stateAlive;
    e.minLines = minLines, e.maxLines = maxLines, e.textScale = textScale, e.composing = composing;
    e.direction = direction;
    if (rebind) e.bindGestures();
  }
};

// Holds what must survive a rebuild: the fallback controller and node, the subscriptions, the
// blink phase and the last committed text. Methods that change the text do so through apply(), so
// none of them bypasses the formatters.
class TextFieldState : public State<TextFieldWidget> {
 public:
  void initState() override {
    subscribe();
    if (widget().o.autofocus) focus().requestFocus();
  }
  void didUpdateWidget(const TextFieldWidget&) override { rebindIfChanged(); }
  void dispose() override {
    blink_.cancel();
    ctlSub_.reset();
    focusSub_.reset();
    gone_.clear();
    // The caller's node may outlive the field, so the key handler, which captures this, must come
    // off it. boundFocus_ is used rather than focus() because the handler sits on the node that
    // was bound last.
    if (auto* n = boundFocus_.get()) {
      n->onKey = nullptr;
      n->detach(&context());
    }
  }

  // The caller's objects while they live, else the field's own.
  TextEditingController& ctl() {
    auto* c = widget().o.controller.get();
    return c ? *c : ownCtl_;
  }
  FocusNode& focus() {
    auto* n = widget().o.focusNode.get();
    return n ? *n : ownFocus_;
  }

  Widget build(BuildContext& context) override {
    // Runs first: a borrowed object may have died since the last build, and its replacement needs
    // the listeners and the key handler before the values are read.
    rebindIfChanged();
    const auto& t = themeOf(context);
    const auto& o = widget().o;
    bool focused = focus().hasFocus();
    bool hasError = !o.errorText.empty();
    auto ed = std::make_shared<EditableWidget>();
    ed->state = this;
    ed->stateAlive = alive();
    ed->real = ctl().text();
    if (o.obscure) {
      ed->shown.clear();
      // One bullet per code point, three bytes each, which is what indexAt() and inShown() count
      // on.
      for (size_t i = 0, n = utf8Length(ed->real); i < n; ++i) ed->shown += "\xe2\x80\xa2";
    } else {
      ed->shown = ed->real;
    }
    ed->hint = o.hint;
    ed->style = t.text.merge(TextStyle{.size = 15.0}).merge(o.style);
    if (!o.enabled) ed->style.color = t.disabled;
    ed->hintColor = t.muted;
    ed->cursorColor = t.primary;
    ed->selectionColor = t.selection;
    ed->focused = focused;
    ed->enabled = o.enabled;
    ed->cursor = ctl().cursor();
    ed->base = ctl().selection().base;
    ed->composing = ctl().composing();
    // Has to come before caretOn_ is copied, since an edit or a move turns the caret on again
    // here.
    updateBlink(focused, mediaOf(context));
    ed->caretOn = caretOn_;
    ed->minLines = std::max(1, o.minLines);
    ed->maxLines = std::max(o.maxLines, 1);
    ed->textScale = mediaOf(context).textScale;
    ed->direction = localeOf(context).direction;

    Widgets row;
    if (o.prefixIcon)
      row.push_back(Icon(*o.prefixIcon, {.size = 20, .color = focused ? t.primary : t.muted}));
    row.push_back(Expanded(ed));
    if (o.suffix) row.push_back(o.suffix);
    const InputTheme& in = t.input;
    // An error colours the border even while the field has the focus.
    Color border = hasError ? t.error : focused ? in.focusedBorder.value_or(t.primary) : t.outline;
    Widget box = DecoratedBox(
        BoxDecoration{
            .color = o.enabled ? in.fill.value_or(t.surface) : t.onSurface.withAlpha(0.04),
            .border = {focused ? in.focusedBorderWidth : in.borderWidth, border},
            .radius = BorderRadius::circular(in.radius)},
        Padding(EdgeInsets::symmetric(14, 12), Row(row, {.spacing = 10})));
    // A tap that the box handles, rather than the text, focuses the field with the caret at the
    // end.
    box = GestureDetector({.onTap = o.enabled ? std::function<void()>([this] {
                             focus().requestFocus();
                             ctl().setCursor(ctl().text().size());
                           })
                                              : nullptr,
                           .enabled = o.enabled,
                           .label = o.label,
                           .child = box});
    // The hint names the field for assistive tools when it has no label.
    box = Semantics({.role = SemanticsRole::textField,
                     .label = o.label.empty() ? o.hint : o.label,
                     .value = committedShown(*ed),
                     .enabled = o.enabled,
                     .focusNode = &focus(),
                     .obscured = o.obscure,
                     .onTextEdit =
                         [this, alive = alive()](const SemanticsTextEdit& e) {
                           // Tested at each call, because an edit may arrive after the field was
                           // disposed or disabled.
                           if (alive && mounted() && widget().o.enabled) accessibleEdit(e);
                         },
                     .child = box});
    Widgets col;
    if (!o.label.empty())
      col.push_back(Text(o.label, {.style = {.size = 13.0,
                                             .weight = FontWeight::medium,
                                             .color = hasError  ? t.error
                                                      : focused ? t.primary
                                                                : t.muted}}));
    col.push_back(box);
    Widgets below;
    if (hasError)
      below.push_back(Expanded(Text(o.errorText, {.style = {.size = 12.0, .color = t.error}})));
    else
      below.push_back(Spacer());
    bool counted = o.maxLength > 0 && o.showCounter && !o.counter.hidden;
    if (counted) below.push_back(fieldCounter(o, ctl().text(), t));
    if (hasError || counted) col.push_back(Row(below));
    return Column(col, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 6});
  }

  // Assistive tools read committed text only, never what an input method is still composing.
  static std::string committedShown(const EditableWidget& ed) {
    // With bytes 1 to 3 of "abcd" being composed, this gives "ad". Obscured text is returned as
    // its bullets.
    if (ed.composing.empty() || ed.shown != ed.real) return ed.shown;
    return ed.shown.substr(0, ed.composing.start) + ed.shown.substr(ed.composing.end);
  }

  // Every edit lands here; onChanged hears of committed text only, once per change.
  void apply(TextEditingValue next) {
    // A copy, since setValue() below replaces the controller's value.
    const TextEditingValue before = ctl().value();
    // While composing, committed_ keeps the text from before it began. Otherwise it is refreshed
    // here, so that text set directly on the controller is not taken for the user's edit.
    if (!before.composingNow()) committed_ = before.text;
    next = applyFormatters(fieldFormatters(widget().o), before, std::move(next));
    ctl().setValue(next);
    // The preedit steps of a composed word stay silent and its commit is heard once. Composing
    // that ends with the text as it was reports nothing, and neither does an edit the formatters
    // undo.
    if (!ctl().value().composingNow() && ctl().text() != committed_) {
      // Updated before the callback, so an edit made from within onChanged compares with the
      // current text.
      committed_ = ctl().text();
      changed();
    }
  }
  // Puts the new text in place of r and the caret behind it: "abcd" with {1, 3} and "X" gives
  // "aXd" and caret 2. With composing set, {1, 2} becomes the composed range; otherwise composing
  // ends. r must start within the text, since std::string::replace throws beyond it.
  void replace(TextRange r, const std::string& with, bool composing = false) {
    TextEditingValue v = ctl().value();
    v.text.replace(r.start, r.end - r.start, with);
    size_t end = r.start + with.size();
    v.selection = {end, end};
    v.composing = composing ? TextRange{r.start, end} : TextRange{};
    apply(std::move(v));
  }
  // The composed span, else the selection: what typed or composed text replaces.
  TextRange target() const {
    const auto& v = ctlConst().value();
    return v.composingNow() ? v.composing : TextRange{v.selection.start(), v.selection.end()};
  }

  void replaceAll(const std::string& text) {
    apply({.text = text, .selection = {text.size(), text.size()}});
  }
  void insert(const std::string& typed) { replace(target(), typed); }
  // Each preedit replaces the one before it, because target() returns the composed span. An empty
  // one removes the span and ends composing.
  void compose(const std::string& text) { replace(target(), text, !text.empty()); }
  void commitComposing() {
    if (!ctl().value().composingNow()) return;
    TextRange r = target();
    // Replaces the span with itself: the text stays, the composing mark goes, and apply() can now
    // report it.
    replace(r, ctl().text().substr(r.start, r.end - r.start));
  }
  // Assistive tools edit through the same formatters as typing; their offsets are characters.
  void accessibleEdit(const SemanticsTextEdit& e) {
    using K = SemanticsTextEdit::Kind;
    const std::string& t = ctl().text();
    // Turns a count of code points into a byte offset, stopping at the end: in "éa", 1 gives 2 and
    // 9 gives 3.
    auto at = [&](size_t chars) {
      size_t b = 0;
      for (size_t n = 0; n < chars && b < t.size(); ++n) b = nextChar(t, b);
      return b;
    };
    // An end before the start is raised to it, which leaves an empty range instead of a negative
    // one.
    TextRange r{at(e.start), std::max(at(e.start), at(e.end))};
    if (e.kind == K::setText) return replaceAll(e.text);
    if (e.kind == K::insert) return replace({r.start, r.start}, e.text);
    // The caret is placed first because paste() inserts at the target it finds once the clipboard
    // has been read.
    if (e.kind == K::paste) return ctl().setCursor(r.start), spawn(paste(false), "a11y paste");
    if (e.kind == K::remove) return replace(r, {});
    // copy() and cut() act on the selection, so it has to be set before them.
    ctl().setSelection({r.start, r.end});
    e.kind == K::copy ? copy() : cut();
  }
  void deleteSelection() { replace({ctl().selection().start(), ctl().selection().end()}, {}); }

  // Obscured text never leaves the field.
  bool mayCopy() const { return !widget().o.obscure && !ctlConst().selection().collapsed(); }
  void copy() {
    if (mayCopy()) copyToClipboard(ctl().selectedText());
  }
  void cut() {
    if (!mayCopy() || !widget().o.enabled) return;
    // Copied before the deletion, which collapses the selection.
    copyToClipboard(ctl().selectedText());
    deleteSelection();
  }
  void publishPrimary() {
    if (mayCopy()) setPrimarySelection(ctl().selectedText());
  }
  void selectAll() {
    // Selecting bypasses apply(), since the text does not change.
    ctl().setSelection({0, ctl().text().size()});
    publishPrimary();
  }

  Task<void> paste(bool primary) {
    auto alive = this->alive();
    auto read = primary ? readPrimarySelection() : readClipboard();
    auto text = co_await read;
    // The field may be gone, disabled or without anything to insert by now. The text replaces
    // whatever is composed or selected at this moment, not when the read began.
    if (!alive || !text || !widget().o.enabled) co_return;
    insert(*text);
  }

  Task<void> contextMenu(Offset at) {
    auto alive = this->alive();
    const auto& o = widget().o;
    // A snapshot taken as the menu opens; cut(), copy() and paste() check again when they are
    // chosen.
    TextMenuAbilities can{.cut = mayCopy() && o.enabled,
                          .copy = mayCopy(),
                          .paste = o.enabled,
                          .selectAll = !ctl().text().empty()};
    auto shown = showTextMenu(context(), at, can);
    auto choice = co_await shown;
    // alive is tested before anything else, since the actions below use members.
    if (!alive || !choice) co_return;
    if (*choice == "cut")
      cut();
    else if (*choice == "copy")
      copy();
    else if (*choice == "paste")
      spawn(paste(false), "text field paste");
    else if (*choice == "select-all")
      selectAll();
  }

  // Pointer input on the text, with byte offsets into the real text.
  void pointerDown(size_t index, Offset global) {
    if (!widget().o.enabled) return;
    focus().requestFocus();
    int clicks = clicks_.press(global);
    const std::string& t = ctl().text();
    bool whole = widget().o.obscure;
    if (clicks == 1) return ctl().setCursor(index);
    // Obscured text is taken whole, so a double click does not show where its words begin.
    // Otherwise two clicks take the word and more take the line, or all the text in a single-line
    // field.
    auto [s, e] = whole                     ? std::pair<size_t, size_t>{0, t.size()}
                  : clicks == 2             ? wordRangeAt(t, index)
                  : widget().o.maxLines > 1 ? lineRangeAt(t, index)
                                            : std::pair<size_t, size_t>{0, t.size()};
    ctl().setSelection({s, e});
    publishPrimary();
  }
  void dragTo(size_t index) {
    // Only the extent follows the pointer; the base stays where the press put it.
    if (widget().o.enabled) ctl().setSelection({ctl().selection().base, index});
  }
  void dragEnd() { publishPrimary(); }
  void secondaryClick(size_t index, Offset global) {
    if (!widget().o.enabled) return;
    focus().requestFocus();
    auto sel = ctl().selection();
    // A right click inside the selection keeps it for the menu.
    if (index < sel.start() || index > sel.end() || sel.collapsed()) ctl().setCursor(index);
    spawn(contextMenu(global), "text field menu");
  }
  void middleClick(size_t index) {
    if (!widget().o.enabled) return;
    focus().requestFocus();
    // Moves the insertion point to the click and collapses any selection, so that the pasted text
    // does not replace it.
    ctl().setCursor(index);
    spawn(paste(true), "text field primary paste");
  }

  bool onKey(const KeyEvent& e) {
    // True means the key was used. The order below matters: shortcuts and selection keys come
    // before plain text, so a key that also carries text is not typed as well.
    if (!e.down || !widget().o.enabled) return false;
    const auto& o = widget().o;
    if (isCopyKey(e)) return copy(), true;
    if (isCutKey(e)) return cut(), true;
    if (isPasteKey(e)) {
      spawn(paste(false), "text field paste");
      return true;
    }
    if (isContextMenuKey(e)) {
      Rect r = context().globalRect();
      spawn(contextMenu({r.x + 16, r.y + r.height / 2}), "text field menu");
      return true;
    }
    {
      // Changed in place by applySelectionKey() and stored only if the key was one of its own.
      auto sel = ctl().selection();
      if (applySelectionKey(e, ctl().text(), sel)) {
        ctl().setSelection(sel);
        if (e.shift || e.ctrl) publishPrimary();
        return true;
      }
    }
    const std::string& t = ctl().text();
    size_t cur = ctl().cursor();
    // Has to precede the single-character cases: with a range selected, either key removes the
    // range and leaves its neighbours alone.
    if ((e.key == "Backspace" || e.key == "Delete") && !ctl().selection().collapsed()) {
      deleteSelection();
      return true;
    }
    if (e.key == "Backspace") {
      // With the caret at 3 in "aé" this removes bytes 1 to 3. At the start of the text nothing is
      // removed, but the key still counts as used.
      if (cur > 0) replace({prevChar(t, cur), cur}, {});
      return true;
    }
    if (e.key == "Delete") {
      if (cur < t.size()) replace({cur, nextChar(t, cur)}, {});
      return true;
    }
    // The input method's steps arrive as key events too: the first shows text still being
    // composed, the second accepts it as it stands.
    if (e.key == "Preedit") return compose(e.text), true;
    if (e.key == "CommitComposing") return commitComposing(), true;
    if (e.key == "Paste") {  // the host read the clipboard into text
      insert(e.text);
      return true;
    }
    if (e.key == "Enter" || e.key == "KP_Enter") {
      // A multi-line field that sends (a chat) sends on Enter and takes a line on Shift+Enter.
      const bool newLine = o.action == TextInputAction::send ? e.shift : !e.ctrl;
      if (o.maxLines > 1 && newLine) {
        insert("\n");
        return true;
      }
      submit();
      return true;
    }
    // Text that comes with Ctrl or Alt held is left for shortcuts elsewhere.
    if (!e.text.empty() && !e.ctrl && !e.alt) {
      insert(e.text);
      return true;
    }
    return false;
  }

  void submit() {
    const auto& o = widget().o;
    // onSubmitted may destroy the field or change its options, so what is needed afterwards is
    // copied first, and alive is tested before the focus is touched. Actions other than next and
    // done leave the focus where it is.
    auto onSubmitted = o.onSubmitted;
    auto action = o.action;
    std::string text = ctl().text();
    auto alive = this->alive();
    if (onSubmitted) onSubmitted(text);
    if (!alive) return;
    if (action == TextInputAction::next)
      context().root().focus().next();
    else if (action == TextInputAction::done)
      focus().unfocus();
  }

 private:
  const TextEditingController& ctlConst() const {
    auto* c = widget().o.controller.get();
    return c ? *c : ownCtl_;
  }
  // As GTK's entries do, the caret shows for two thirds of the period and hides for the third;
  // any edit or move shows it again, and it stays on once the timeout passes without one.
  void updateBlink(bool focused, const MediaData& m) {
    // A period of zero counts as no blinking; the caret then simply stays on.
    bool can = focused && m.caretBlink && !m.reducedMotion && m.caretBlinkPeriod.count() > 0;
    auto sel = ctl().selection();
    // Compared with what the last build saw. Gaining the focus counts as a move, so the caret
    // starts out visible.
    bool moved = focused && (!wasFocused_ || !(sel == lastSel_) || ctl().text() != lastText_);
    wasFocused_ = focused;
    lastSel_ = sel;
    lastText_ = ctl().text();
    blinkPeriod_ = m.caretBlinkPeriod;
    blinkTimeout_ = m.caretBlinkTimeout;
    if (!can) {
      blink_.cancel();
      caretOn_ = true;
      return;
    }
    if (moved) {
      // Drops the running phase, so that a full visible one starts from this edit or move.
      blink_.cancel();
      caretOn_ = true;
      blinkIdle_ = false;
      lastActivity_ = scheduler().now();
    }
    // Each timer runs once: it flips the phase and rebuilds, and that build starts the next. A
    // period of 1200 shows the caret for 800 and hides it for 400.
    if (!blink_.active() && !blinkIdle_)
      blink_ = scheduler().after(caretOn_ ? blinkPeriod_ * 2 / 3 : blinkPeriod_ / 3,
                                 [this, alive = alive()] {
                                   if (!alive || !mounted()) return;
                                   if (scheduler().now() - lastActivity_ >= blinkTimeout_) {
                                     // Keeps later builds from starting a timer until the caret
                                     // moves again.
                                     blinkIdle_ = true;
                                     caretOn_ = true;
                                   } else {
                                     caretOn_ = !caretOn_;
                                   }
                                   setState();
                                 });
  }

  void changed() {
    // Calls a copy, because the callback may replace the widget that holds the original.
    if (auto cb = widget().o.onChanged) cb(ctl().text());
  }
  void subscribe() {
    // Also runs when rebinding, so watches on the previous objects are dropped first.
    gone_.clear();
    // A borrowed object destroyed before the field: the next build falls back to the own one.
    auto rebuild = [this] {
      if (mounted()) setState();
    };
    // Only the caller's objects are watched for destruction; the field's own live as long as this
    // state.
    if (widget().o.controller) gone_.push_back(ctl().onDestroy(rebuild));
    if (widget().o.focusNode) gone_.push_back(focus().onDestroy(rebuild));
    boundCtl_ = &ctl();
    ctlSub_ = ctl().addListener([this] { setState(); });
    focusSub_ = focus().addListener([this] { setState(); });
    focus().attach(&context().root(), &context());
    // Captures this, so it must be taken off the node in dispose() and when another node is bound.
    focus().onKey = [this](const KeyEvent& e) { return onKey(e); };
    boundFocus_ = &focus();
  }
  // Follows a change of the caller's objects, or the death of one of them.
  void rebindIfChanged() {
    // Runs at every build, so the usual case of unchanged objects leaves at once.
    if (boundCtl_.get() == &ctl() && boundFocus_.get() == &focus()) return;
    // Null if the old node was destroyed, in which case there is nothing to unhook.
    FocusNode* prev = boundFocus_.get();
    // Noted before the old node is detached. The focus is asked for again only after subscribe()
    // has attached the new node, so replacing the node does not take the user out of the field.
    const bool had = prev && prev->hasFocus();
    if (prev && prev != &focus()) {
      prev->onKey = nullptr;
      prev->detach(&context());
    }
    subscribe();
    if (had && prev != &focus()) focus().requestFocus();
  }
  // Used while the caller supplies none or after the caller's one has died.
  TextEditingController ownCtl_;
  FocusNode ownFocus_{"text-field"};
  Subscription ctlSub_, focusSub_;
  std::vector<Subscription> gone_;
  // Which objects the listeners are on now; rebindIfChanged() compares these with ctl() and
  // focus().
  Borrowed<TextEditingController> boundCtl_;
  Borrowed<FocusNode> boundFocus_;
  ClickCounter clicks_;
  ScopedTimer blink_;
  bool caretOn_ = true, wasFocused_ = false, blinkIdle_ = false;
  TextSelection lastSel_;
  std::string lastText_, committed_;
  MonoTime lastActivity_{};
  Duration blinkPeriod_{1200}, blinkTimeout_{10000};
};

void RenderEditable::bindGestures() {
  using A = GestureHandlers::DragAxis;
  // The state answers only while it lives and is mounted.
  auto live = [this]() -> TextFieldState* {
    return state && stateAlive && state->mounted() ? state : nullptr;
  };
  handlers.dragAxis = A::text;
  handlers.onTapDown = [this, live](Offset local) {
    if (auto* s = live()) s->pointerDown(indexAt(local), local + globalOffset());
  };
  handlers.onDragStart = [this](Offset global) { dragAt = global; };
  handlers.onDragUpdate = [this, live](Offset delta) {
    dragAt = dragAt + delta;
    // dragAt is in root coordinates, so the field's present origin is taken off each time.
    if (auto* s = live()) s->dragTo(indexAt(dragAt - globalOffset()));
  };
  handlers.onDragEnd = [live](Offset) {
    if (auto* s = live()) s->dragEnd();
  };
  handlers.onSecondaryTap = [this, live](Offset local) {
    if (auto* s = live()) s->secondaryClick(indexAt(local), local + globalOffset());
  };
  handlers.onMiddleTap = [this, live](Offset local) {
    if (auto* s = live()) s->middleClick(indexAt(local));
  };
}

void RenderEditable::enterText(const std::string& text) {
  if (!state || !state->mounted()) return;
  state->focus().requestFocus();
  // Ends in apply(), so the formatters and onChanged treat the text as if it had been typed.
  state->replaceAll(text);
}

// Needs state to be set, which updateRender does.
FocusNode& RenderEditable::inputFocus() { return state->focus(); }

}  // namespace

std::unique_ptr<StateBase> TextFieldWidget::createState() const {
  return std::make_unique<TextFieldState>();
}

Widget TextField(TextFieldOptions options) {
  return withOptions<TextFieldWidget>(std::move(options));
}

}  // namespace quelvo
