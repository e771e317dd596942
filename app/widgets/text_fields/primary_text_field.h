#pragma once
// The styled single-line input of the sign-in, sign-up and e-mail change pages.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "widgets/text_field.h"

namespace quelvo {

struct PrimaryTextFieldOptions {
  Key key;
  std::string label;
  std::string hint;
  Borrowed<TextEditingController> controller;
  Borrowed<FocusNode> focusNode;
  bool obscureText = false;
  bool autocorrect = true;
  bool enableSuggestions = true;
  KeyboardKind keyboardType = KeyboardKind::text;
  std::vector<std::string> autofillHints;
  TextInputAction textInputAction = TextInputAction::done;
  std::function<void(const std::string&)> onSubmitted;
  // Characters at most (0: unlimited), no counter shown.
  int maxLength = 0;
  bool digitsOnly = false;
  // A short entry (a code) in the middle of the pill.
  bool centered = false;
  // The pill's border instead of the usual one (a field in error).
  std::optional<Color> borderColor;
};
class PrimaryTextFieldWidget : public StatelessWidget {
 public:
  PrimaryTextFieldOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "PrimaryTextField"; }
};
Widget PrimaryTextField(PrimaryTextFieldOptions options);

}  // namespace quelvo
