#include "models/email_text.h"

#include <glib.h>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "models/lenient_text.h"

namespace quelvo::email_change {
namespace {

// Any white space, Unicode's included (a no-break space pasted with an address).
bool hasWhiteSpace(const std::string& text) {
  if (text.find_first_of(kAsciiBlanks) != std::string::npos) return true;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c == 0xFEFF || g_unichar_isspace(c)) return true;
  }
  return false;
}

}  // namespace

std::string trimmed(const std::string& s) { return trimText(s); }

std::string lowered(std::string s) { return unicodeLower(s); }

bool emailShape(const std::string& text) {
  const size_t at = text.find('@');
  if (at == 0 || at == std::string::npos) return false;
  if (hasWhiteSpace(text)) return false;
  const std::string domain = text.substr(at + 1);
  if (domain.find('@') != std::string::npos) return false;
  // The first dot past the first character must not be the last character.
  const size_t dot = domain.find('.', 1);
  return dot != std::string::npos && dot + 1 < domain.size();
}

}  // namespace quelvo::email_change
