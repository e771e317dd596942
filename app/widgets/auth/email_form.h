#pragma once
// The e-mail form the login and the sign-up pages share: its fields, and the checks both run
// before a request leaves.
#include <functional>
#include <optional>
#include <string>

#include "widgets/text_fields/primary_text_field.h"

namespace quelvo {

struct AuthFieldOptions {
  Key key;
  Borrowed<TextEditingController> controller;
  Borrowed<FocusNode> focusNode;
  bool suggestions = true;  // autocorrect and suggestions (the login form turns them off)
  TextInputAction action = TextInputAction::next;
  std::function<void()> onSubmitted;
};

// The "email" field: e-mail keyboard and autofill.
Widget AuthEmailField(AuthFieldOptions options);

// A hidden password field with its label, hint and autofill ("password", "newPassword").
Widget AuthPasswordField(AuthFieldOptions options, std::string label, std::string hint,
                         std::string autofill);

enum class EmailFormField { email, password, confirmation };

struct EmailFormFault {
  EmailFormField field;    // where the user has to look
  std::string reason;      // as reported: "empty_fields", "invalid_email", ...
  std::string messageKey;  // the translation shown
};

// The first fault of a trimmed e-mail and a password (and a confirmation, on the sign-up form), in
// the order both forms check them: a field left empty, an e-mail of the wrong shape, a password
// too short, a confirmation that differs.
std::optional<EmailFormFault> emailFormFault(const std::string& email, const std::string& password,
                                             const std::optional<std::string>& confirmation);

}  // namespace quelvo
