#include "models/email_text.h"

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo::email_change {

std::string trimmed(const std::string& s) { return trimAscii(s); }

std::string lowered(std::string s) { return lowerAscii(s); }

bool emailShape(const std::string& text) {
  const size_t at = text.find('@');
  if (at == 0 || at == std::string::npos) return false;
  if (text.find_first_of(kAsciiBlanks) != std::string::npos) return false;
  const std::string domain = text.substr(at + 1);
  if (domain.find('@') != std::string::npos) return false;
  // The first dot past the first character must not be the last character.
  const size_t dot = domain.find('.', 1);
  return dot != std::string::npos && dot + 1 < domain.size();
}

}  // namespace quelvo::email_change
