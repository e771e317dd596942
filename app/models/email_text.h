#pragma once
// The e-mail change's reading of what the user typed.
#include <string>

namespace quelvo::email_change {

// Without surrounding white space, Unicode's included.
std::string trimmed(const std::string& s);
// Lower-cased across Unicode, so letter case is ignored beyond ASCII too.
std::string lowered(std::string s);
// One or more characters other than white space and "@", an "@", then such characters with a dot
// that is neither the first nor the last of them. One pass.
bool emailShape(const std::string& text);

}  // namespace quelvo::email_change
