/*
 * Limits text by UTF-8 characters, not bytes, after cleaning it.
 */
#include "services/my_api/text_limits.h"

#include "foundation/scrub.h"
#include "services/my_api/my_api.h"

namespace quelvo {

std::string cutToChars(std::string_view text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Count lead bytes only; continuation bytes (10xxxxxx) belong to the previous character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte after the last allowed character, so "aéb" cut to 2 gives the three
      // bytes of "aé".
      if (chars == maxChars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::string safeDiagnosticText(std::string_view text, size_t maxChars) {
  const auto& hook = MyAPI::hooks().diagnostics.safeText;
  // Cut again, so the limit doesn't depend on the hook keeping it.
  if (hook) return cutToChars(hook(text, maxChars), maxChars);
  return cutToChars(scrubText(text), maxChars);
}

}  // namespace quelvo
