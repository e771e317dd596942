/*
 * Keeps an edited text, its selection and its composed range consistent, and finds the text input
 * that holds the focus. The setters all end in setValue(), which corrects the offsets and notifies
 * listeners only when something changed.
 */
#include <algorithm>

#include "widgets/render.h"
#include "widgets/root_view.h"
#include "widgets/text_field.h"

namespace quelvo {

size_t utf8Length(const std::string& s) { return countText(s, LengthUnit::codePoints); }

void TextEditingController::setText(std::string text) {
  // Read before the move below empties text.
  size_t end = text.size();
  setValue({.text = std::move(text), .selection = {end, end}});
}

void TextEditingController::setCursor(size_t c) { setSelection({c, c}); }

void TextEditingController::setSelection(TextSelection sel) {
  TextEditingValue v = value_;
  v.selection = sel;
  setValue(std::move(v));
}

void TextEditingController::setValue(TextEditingValue v) {
  // Clamps to the text, then steps back over UTF-8 continuation bytes (10xxxxxx): in a two-byte
  // "é", offset 1 becomes 0.
  auto fit = [&](size_t i) {
    i = std::min(i, v.text.size());
    while (i > 0 && i < v.text.size() && (static_cast<unsigned char>(v.text[i]) & 0xc0) == 0x80)
      --i;
    return i;
  };
  v.selection = {fit(v.selection.base), fit(v.selection.extent)};
  v.composing = {fit(v.composing.start), fit(v.composing.end)};
  if (v.composing.empty()) v.composing = {};
  if (v == value_) return;
  // Stored before notifying, so listeners read the new value.
  value_ = std::move(v);
  notifyListeners();
}

std::string TextEditingController::selectedText() const {
  auto s = selection();
  return text().substr(s.start(), s.end() - s.start());
}

TextInputTarget* focusedTextInput(RootView& root) {
  FocusNode* n = root.focus().primary();
  Element* e = n ? n->element() : nullptr;
  TextInputTarget* found = nullptr;
  // Depth first; an input counts only if its own node is the focused one.
  std::function<void(Element&)> walk = [&](Element& x) {
    if (found) return;
    if (auto* r = x.renderObject(); r && dynamic_cast<RenderElement*>(&x))
      if (auto* t = dynamic_cast<TextInputTarget*>(r); t && &t->inputFocus() == n) found = t;
    x.visitChildren(walk);
  };
  if (e) walk(*e);
  return found;
}

}  // namespace quelvo
