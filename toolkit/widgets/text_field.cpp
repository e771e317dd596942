#include "widgets/text_field.h"

#include <algorithm>

#include "widgets/basic.h"
#include "widgets/canvas.h"
#include "widgets/inherited.h"
#include "widgets/render.h"
#include "widgets/root_view.h"
#include "widgets/semantics.h"

namespace quelvo {

size_t utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xc0) != 0x80;
  return n;
}

namespace {

size_t prevChar(const std::string& s, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  return i;
}

size_t nextChar(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) ++i;
  return i;
}

}  // namespace

void TextEditingController::setText(std::string text) {
  if (text == text_ && cursor_ == text_.size()) return;
  text_ = std::move(text);
  cursor_ = text_.size();
  notifyListeners();
}

void TextEditingController::setCursor(size_t c) {
  c = std::min(c, text_.size());
  if (c == cursor_) return;
  cursor_ = c;
  notifyListeners();
}

namespace {

class TextFieldState;

class RenderEditable : public RenderBox, public TextInputTarget {
 public:
  TextFieldState* state = nullptr;
  std::string shown, hint, real;
  TextStyle style;
  Color hintColor, cursorColor;
  bool focused = false, enabled = true;
  size_t cursor = 0;
  int minLines = 1, maxLines = 1;
  double textScale = 1;
  std::optional<Paragraph> paragraph;

  void enterText(const std::string& text) override;
  FocusNode& inputFocus() override;
  std::string debugText() const override { return real; }
  std::optional<bool> debugEnabled() const override { return enabled; }
  std::string debugLabel() const override { return hint; }
  bool hitSelf(Offset) const override { return true; }

  void paint(Canvas& canvas) override {
    if (!paragraph) return;
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize({}, size));
    canvas.drawParagraph(*paragraph, {});
    if (focused && enabled) {
      double x = shown.empty() ? 0 : paragraph->caretX(cursorInShown());
      double lineH = std::max(1.0, std::min(size.height, style.size.value_or(14) * textScale * 1.3));
      canvas.drawRect({x, 0, 1.5, lineH}, Paint{.color = cursorColor});
    }
    canvas.restore();
  }

 protected:
  size_t cursorInShown() const {
    if (shown == real) return cursor;
    // Obscured: one bullet (3 bytes) per character before the cursor.
    return utf8Length(real.substr(0, cursor)) * 3;
  }
  Size performLayout(const Constraints& c) override {
    bool empty = shown.empty();
    TextStyle s = style;
    if (empty) s.color = hintColor;
    double width = std::isfinite(c.maxWidth) ? c.maxWidth : 200;
    paragraph.emplace(std::vector<TextSpan>{{empty ? hint : shown, {}}}, s,
                      ParagraphOptions{.maxWidth = maxLines > 1 ? width : kInfinity,
                                       .maxLines = maxLines > 1 ? maxLines : 1,
                                       .overflow = TextOverflow::clip,
                                       .textScale = textScale});
    Paragraph one({{"Ag", {}}}, s, {.textScale = textScale});
    double lineH = one.size().height;
    double h = std::max(paragraph->size().height, lineH * minLines);
    if (maxLines > 0) h = std::min(h, lineH * maxLines);
    return c.constrain({width, h});
  }
};

class EditableWidget : public RenderWidget {
 public:
  TextFieldState* state = nullptr;
  std::string shown, hint, real;
  TextStyle style;
  Color hintColor, cursorColor;
  bool focused = false, enabled = true;
  size_t cursor = 0;
  int minLines = 1, maxLines = 1;
  double textScale = 1;
  std::unique_ptr<RenderBox> createRender() const override { return std::make_unique<RenderEditable>(); }
  void updateRender(RenderBox& r) const override {
    auto& e = static_cast<RenderEditable&>(r);
    e.state = state, e.shown = shown, e.hint = hint, e.real = real, e.style = style, e.hintColor = hintColor;
    e.cursorColor = cursorColor, e.focused = focused, e.enabled = enabled, e.cursor = cursor;
    e.minLines = minLines, e.maxLines = maxLines, e.textScale = textScale;
  }
};

class TextFieldState : public State<TextFieldWidget> {
 public:
  void initState() override {
    subscribe();
    if (widget().o.autofocus) focus().requestFocus();
  }
  void didUpdateWidget(const TextFieldWidget& old) override {
    if (old.o.controller != widget().o.controller || old.o.focusNode != widget().o.focusNode) {
      if (old.o.focusNode != widget().o.focusNode) {
        FocusNode* prev = old.o.focusNode ? old.o.focusNode : &ownFocus_;
        bool had = prev->hasFocus();
        prev->onKey = nullptr;
        prev->detach(&context());
        if (had) focus().requestFocus();
      }
      subscribe();
    }
  }
  void dispose() override {
    ctlSub_.reset();
    focusSub_.reset();
    focus().onKey = nullptr;
    focus().detach(&context());
  }

  TextEditingController& ctl() { return widget().o.controller ? *widget().o.controller : ownCtl_; }
  FocusNode& focus() { return widget().o.focusNode ? *widget().o.focusNode : ownFocus_; }

  Widget build(BuildContext& context) override {
    const auto& t = themeOf(context);
    const auto& o = widget().o;
    bool focused = focus().hasFocus();
    bool hasError = !o.errorText.empty();
    auto ed = std::make_shared<EditableWidget>();
    ed->state = this;
    ed->real = ctl().text();
    if (o.obscure) {
      ed->shown.clear();
      for (size_t i = 0, n = utf8Length(ed->real); i < n; ++i) ed->shown += "\xe2\x80\xa2";
    } else {
      ed->shown = ed->real;
    }
    ed->hint = o.hint;
    ed->style = t.text.merge(TextStyle{.size = 15.0}).merge(o.style);
    if (!o.enabled) ed->style.color = t.disabled;
    ed->hintColor = t.muted;
    ed->cursorColor = t.primary;
    ed->focused = focused;
    ed->enabled = o.enabled;
    ed->cursor = ctl().cursor();
    ed->minLines = std::max(1, o.minLines);
    ed->maxLines = std::max(o.maxLines, 1);
    ed->textScale = mediaOf(context).textScale;

    Widgets row;
    if (o.prefixIcon) row.push_back(Icon(*o.prefixIcon, {.size = 20, .color = focused ? t.primary : t.muted}));
    row.push_back(Expanded(ed));
    if (o.suffix) row.push_back(o.suffix);
    Color border = hasError ? t.error : focused ? t.primary : t.outline;
    Widget box = DecoratedBox(BoxDecoration{.color = o.enabled ? t.surface : t.onSurface.withAlpha(0.04),
                                            .border = {focused ? 2.0 : 1.0, border},
                                            .radius = BorderRadius::circular(12)},
                              Padding(EdgeInsets::symmetric(14, 12), Row(row, {.spacing = 10})));
    box = GestureDetector({.onTap = o.enabled ? std::function<void()>([this] {
                             focus().requestFocus();
                             ctl().setCursor(ctl().text().size());
                           })
                                              : nullptr,
                           .enabled = o.enabled,
                           .label = o.label,
                           .child = box});
    box = Semantics({.role = SemanticsRole::textField, .label = o.label.empty() ? o.hint : o.label,
                     .value = ed->shown, .enabled = o.enabled, .focusNode = &focus(), .obscured = o.obscure,
                     .child = box});
    Widgets col;
    if (!o.label.empty())
      col.push_back(Text(o.label, {.style = {.size = 13.0, .weight = FontWeight::medium,
                                             .color = hasError ? t.error : focused ? t.primary : t.muted}}));
    col.push_back(box);
    Widgets below;
    if (hasError)
      below.push_back(Expanded(Text(o.errorText, {.style = {.size = 12.0, .color = t.error}})));
    else
      below.push_back(Spacer());
    if (o.maxLength > 0 && o.showCounter)
      below.push_back(Text(std::to_string(utf8Length(ctl().text())) + "/" + std::to_string(o.maxLength),
                           {.style = {.size = 12.0, .color = t.muted}}));
    if (hasError || (o.maxLength > 0 && o.showCounter)) col.push_back(Row(below));
    return Column(col, {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .spacing = 6});
  }

  // Applies the field's filters to text typed at the cursor.
  std::string filter(std::string in, size_t keepChars) const {
    const auto& o = widget().o;
    if (o.digitsOnly) in.erase(std::remove_if(in.begin(), in.end(), [](char c) { return c < '0' || c > '9'; }), in.end());
    if (o.maxLines <= 1) std::replace(in.begin(), in.end(), '\n', ' ');
    if (o.maxLength > 0) {
      size_t room = keepChars >= static_cast<size_t>(o.maxLength) ? 0 : o.maxLength - keepChars;
      size_t i = 0, n = 0;
      while (i < in.size() && n < room) i = nextChar(in, i), ++n;
      in.resize(i);
    }
    return in;
  }

  void replaceAll(const std::string& text) {
    std::string next = filter(text, 0);
    if (next == ctl().text()) return;
    ctl().setText(next);
    changed();
  }

  void insert(const std::string& typed) {
    std::string t = ctl().text();
    size_t cur = ctl().cursor();
    std::string add = filter(typed, utf8Length(t));
    if (add.empty()) return;
    t.insert(cur, add);
    ctl().setText(t);
    ctl().setCursor(cur + add.size());
    changed();
  }

  bool onKey(const KeyEvent& e) {
    if (!e.down || !widget().o.enabled) return false;
    const auto& o = widget().o;
    std::string t = ctl().text();
    size_t cur = ctl().cursor();
    if (e.key == "Backspace") {
      if (cur == 0) return true;
      size_t p = prevChar(t, cur);
      t.erase(p, cur - p);
      ctl().setText(t);
      ctl().setCursor(p);
      changed();
      return true;
    }
    if (e.key == "Delete") {
      if (cur >= t.size()) return true;
      t.erase(cur, nextChar(t, cur) - cur);
      ctl().setText(t);
      ctl().setCursor(cur);
      changed();
      return true;
    }
    if (e.key == "ArrowLeft") return ctl().setCursor(prevChar(t, cur)), true;
    if (e.key == "ArrowRight") return ctl().setCursor(nextChar(t, cur)), true;
    if (e.key == "Home") return ctl().setCursor(0), true;
    if (e.key == "End") return ctl().setCursor(t.size()), true;
    if (e.key == "Paste") {  // the host read the clipboard into text
      insert(e.text);
      return true;
    }
    if (e.key == "Enter" || e.key == "KP_Enter") {
      if (o.maxLines > 1 && !e.ctrl) {
        insert("\n");
        return true;
      }
      submit();
      return true;
    }
    if (!e.text.empty() && !e.ctrl && !e.alt) {
      insert(e.text);
      return true;
    }
    return false;
  }

  void submit() {
    const auto& o = widget().o;
    auto onSubmitted = o.onSubmitted;
    auto action = o.action;
    std::string text = ctl().text();
    auto alive = this->alive();
    if (onSubmitted) onSubmitted(text);
    if (!alive) return;
    if (action == TextInputAction::next) context().root().focus().next();
    else if (action == TextInputAction::done) focus().unfocus();
  }

 private:
  void changed() {
    if (auto cb = widget().o.onChanged) cb(ctl().text());
  }
  void subscribe() {
    ctlSub_ = ctl().addListener([this] { setState(); });
    focusSub_ = focus().addListener([this] { setState(); });
    focus().attach(&context().root(), &context());
    focus().onKey = [this](const KeyEvent& e) { return onKey(e); };
  }
  TextEditingController ownCtl_;
  FocusNode ownFocus_{"text-field"};
  Subscription ctlSub_, focusSub_;
};

void RenderEditable::enterText(const std::string& text) {
  if (!state || !state->mounted()) return;
  state->focus().requestFocus();
  state->replaceAll(text);
}

FocusNode& RenderEditable::inputFocus() { return state->focus(); }

}  // namespace

std::unique_ptr<StateBase> TextFieldWidget::createState() const { return std::make_unique<TextFieldState>(); }

Widget TextField(TextFieldOptions options) {
  auto w = std::make_shared<TextFieldWidget>();
  w->key = options.key;
  w->o = std::move(options);
  return w;
}

}  // namespace quelvo
