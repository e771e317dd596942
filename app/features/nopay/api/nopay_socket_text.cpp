#include "features/nopay/api/nopay_socket_text.h"

#include <glib.h>

#include <algorithm>

#include "localization/text_case.h"

namespace quelvo {

std::string nopaySocketText(const ErrorCause& cause) {
  std::string text = cause.message;
  if (cause.osError) text += std::string(" ") + g_strerror(*cause.osError);
  return lowerAscii(text);
}

bool nopayTextHasAny(std::string_view text, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* w) { return text.find(w) != std::string_view::npos; });
}

}  // namespace quelvo
