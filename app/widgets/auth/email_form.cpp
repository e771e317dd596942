/*
 * Builds the fields of the e-mail forms and judges what was typed in them. The fields pass on that
 * they were submitted but not the text, which the caller has through the controller it lends. The
 * check stops at the first fault, so a form can point at one field with one message.
 */
#include "widgets/auth/email_form.h"

#include <glib.h>

#include "localization/translations.h"
#include "widgets/auth/apple_sign_in_flow.h"

namespace quelvo {

Widget AuthEmailField(AuthFieldOptions o) {
  return PrimaryTextField({.key = std::move(o.key),
                           .label = tr("email"),
                           .hint = tr("type_your_email"),
                           .controller = o.controller,
                           .focusNode = o.focusNode,
                           .autocorrect = o.suggestions,
                           .enableSuggestions = o.suggestions,
                           .keyboardType = KeyboardKind::email,
                           .autofillHints = {"email"},
                           .textInputAction = o.action,
                           .onSubmitted = [next = std::move(o.onSubmitted)](const std::string&) {
                             // The callback is optional, and calling an empty std::function would
                             // throw.
                             if (next) next();
                           }});
}

// Label and hint are shown as given, so the caller translates them; the e-mail field looks up its
// own.
Widget AuthPasswordField(AuthFieldOptions o, std::string label, std::string hint,
                         std::string autofill) {
  return PrimaryTextField({.key = std::move(o.key),
                           .label = std::move(label),
                           .hint = std::move(hint),
                           .controller = o.controller,
                           .focusNode = o.focusNode,
                           .obscureText = true,
                           .autocorrect = o.suggestions,
                           .enableSuggestions = o.suggestions,
                           .autofillHints = {std::move(autofill)},
                           .textInputAction = o.action,
                           .onSubmitted = [next = std::move(o.onSubmitted)](const std::string&) {
                             if (next) next();
                           }});
}

std::optional<EmailFormFault> emailFormFault(const std::string& email, const std::string& password,
                                             const std::optional<std::string>& confirmation) {
  // No confirmation means the form has none; an empty one means the user left it blank, which is a
  // fault.
  if (email.empty() || password.empty() || (confirmation && confirmation->empty())) {
    // With several fields empty the first in form order is named: no e-mail and no password gives
    // the e-mail.
    const EmailFormField field = email.empty()      ? EmailFormField::email
                                 : password.empty() ? EmailFormField::password
                                                    : EmailFormField::confirmation;
    return EmailFormFault{field, "empty_fields", "please_enter_data"};
  }
  if (!isValidSignInEmail(email))
    return EmailFormFault{EmailFormField::email, "invalid_email", "incorrect_email"};
  // Characters, not bytes: "äöüäö" is five.
  if (g_utf8_strlen(password.data(), static_cast<gssize>(password.size())) < kMinPasswordLength) {
    // The message key spells out the 6, so a change of kMinPasswordLength needs another
    // translation too.
    return EmailFormFault{EmailFormField::password, "short_password",
                          "password_must_be_at_least_6_characters_long"};
  }
  // The confirmation's length needs no check of its own, since it has to equal a password that
  // already passed.
  if (confirmation && password != *confirmation) {
    return EmailFormFault{EmailFormField::confirmation, "password_mismatch",
                          "the_passwords_do_not_match"};
  }
  return std::nullopt;
}

}  // namespace quelvo
