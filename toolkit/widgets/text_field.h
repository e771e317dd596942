#pragma once
// Single- and multi-line text entry with a controller, a focus node, label, hint, error, counter,
// obscuring, input filters and submit/next actions.
#include <functional>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "widgets/element.h"
#include "widgets/focus.h"
#include "widgets/text.h"
#include "widgets/text_selection.h"

namespace quelvo {

class TextEditingController : public ChangeNotifier {
 public:
  explicit TextEditingController(std::string text = {})
      : text_(std::move(text)), cursor_(text_.size()), base_(cursor_) {}
  const std::string& text() const { return text_; }
  // Replaces the text; the cursor moves to its end and nothing stays selected.
  void setText(std::string text);
  size_t cursor() const { return cursor_; }  // byte offset; the moving end of the selection
  // Moves the cursor; nothing stays selected.
  void setCursor(size_t byteOffset);
  TextSelection selection() const { return {base_, cursor_}; }
  // Clamped to the text and moved back onto character boundaries.
  void setSelection(TextSelection selection);
  std::string selectedText() const;
  void clear() { setText({}); }

 private:
  std::string text_;
  size_t cursor_ = 0;
  size_t base_ = 0;
};

// Hints for on-screen keyboards and input methods; the desktop keyboard ignores most of them.
enum class KeyboardKind { text, email, number, phone, url, visiblePassword, multiline };
enum class TextInputAction { done, next, search, go, send, newline };

struct TextFieldOptions {
  Key key;
  Borrowed<TextEditingController> controller;  // the caller's, else an own one
  Borrowed<FocusNode> focusNode;
  std::string label, hint, errorText;
  bool obscure = false;
  KeyboardKind keyboard = KeyboardKind::text;
  TextInputAction action = TextInputAction::done;
  int maxLength = 0;  // characters; 0: unlimited
  bool showCounter = true;
  bool digitsOnly = false;
  int minLines = 1, maxLines = 1;  // maxLines > 1: multi-line, Enter types a new line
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
};

// Counts characters (code points) of UTF-8 text.
size_t utf8Length(const std::string& s);

}  // namespace quelvo
