#pragma once
// Single- and multi-line text entry with a controller, a focus node, label, hint, error, counter,
// obscuring, formatters (input filters, length limits), input-method composing and submit/next
// actions.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "widgets/element.h"
#include "widgets/focus.h"
#include "widgets/text.h"
#include "widgets/text_input_formatter.h"
#include "widgets/text_selection.h"

namespace quelvo {

class TextEditingController : public ChangeNotifier {
 public:
  explicit TextEditingController(std::string text = {})
      : value_{.text = text, .selection = {text.size(), text.size()}} {}
  // The text, the selection and the span an input method is composing.
  const TextEditingValue& value() const { return value_; }
  // Clamped to the text and moved back onto character boundaries.
  void setValue(TextEditingValue value);
  const std::string& text() const { return value_.text; }
  // Replaces the text; the cursor moves to its end, nothing stays selected or composing.
  void setText(std::string text);
  size_t cursor() const { return value_.selection.extent; }  // byte offset; the moving end
  // Moves the cursor; nothing stays selected.
  void setCursor(size_t byteOffset);
  TextSelection selection() const { return value_.selection; }
  void setSelection(TextSelection selection);
  TextRange composing() const { return value_.composing; }
  std::string selectedText() const;
  void clear() { setText({}); }

 private:
  TextEditingValue value_;
};

// Hints for on-screen keyboards and input methods; the desktop keyboard ignores most of them.
enum class KeyboardKind { text, email, number, phone, url, visiblePassword, multiline };
enum class TextInputAction { done, next, search, go, send, newline };

// Below a field with maxLength: "12/40" by default, nothing, or the caller's widget.
struct TextFieldCounter {
  bool hidden = false;
  std::function<Widget(size_t count, size_t max)> builder;
  static TextFieldCounter shown() { return {}; }
  static TextFieldCounter none() { return {.hidden = true}; }
  static TextFieldCounter custom(std::function<Widget(size_t, size_t)> b) {
    return {.builder = std::move(b)};
  }
};

struct TextFieldOptions {
  Key key;
  Borrowed<TextEditingController> controller;  // the caller's, else an own one
  Borrowed<FocusNode> focusNode;
  std::string label, hint, errorText;
  bool obscure = false;
  KeyboardKind keyboard = KeyboardKind::text;
  TextInputAction action = TextInputAction::done;
  int maxLength = 0;  // in lengthUnit; 0: unlimited
  LengthUnit lengthUnit = LengthUnit::graphemes;
  bool showCounter = true;  // false hides the counter whatever counter says
  TextFieldCounter counter;
  bool digitsOnly = false;  // allowOnly(CharClass::digits()) ahead of the formatters
  // Run in order on every edit; maxLength's limit runs after them.
  std::vector<TextInputFormatter> formatters;
  // maxLines > 1: multi-line, Enter types a new line; with action send, Enter submits and
  // Shift+Enter types the new line.
  int minLines = 1, maxLines = 1;
  bool enabled = true;
  bool autofocus = false;
  std::optional<IconData> prefixIcon;
  Widget suffix;
  TextStyle style;
  std::function<void(const std::string&)> onChanged;
  std::function<void(const std::string&)> onSubmitted;
};

class TextFieldWidget : public StatefulWidget {
 public:
  TextFieldOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget TextField(TextFieldOptions options);

// What the tester and hosts use to type into a field.
class TextInputTarget {
 public:
  virtual ~TextInputTarget() = default;
  // Replaces the whole text, as a user selecting all and typing would (filters apply).
  virtual void enterText(const std::string& text) = 0;
  virtual FocusNode& inputFocus() = 0;
  // Whether the caret is drawn now (it blinks while focused).
  virtual bool caretShown() const { return false; }
  // Where the caret is, in root px; input methods place their candidate window beside it.
  virtual std::optional<Rect> caretRect() const { return std::nullopt; }
};

// The field that has keyboard focus in root, if any.
TextInputTarget* focusedTextInput(RootView& root);

// Counts characters (code points) of UTF-8 text.
size_t utf8Length(const std::string& s);

}  // namespace quelvo
