#pragma once
// Pieces of the text field kept apart from its editing: the formatter chain its options make and
// the counter below it.
#include <string>
#include <vector>

#include "widgets/inherited.h"
#include "widgets/text_field.h"

namespace quelvo {

// digitsOnly, one line, the caller's formatters, then maxLength's limit.
std::vector<TextInputFormatter> fieldFormatters(const TextFieldOptions& o);

// "12/40" or the caller's widget; only at the limit does it speak, politely.
Widget fieldCounter(const TextFieldOptions& o, const std::string& text, const ThemeData& theme);

}  // namespace quelvo
