#pragma once
// Base64 in the four forms the backend's artefacts come in: the standard or the URL-safe
// alphabet, with or without "=" padding. Decoding names the first byte it could not take.
#include <string>
#include <string_view>

#include "internal/base/errors.h"

namespace quelvovpn::base {

enum class Base64 { Std, RawStd, URL, RawURL };

// Line feeds and carriage returns are skipped; anything else outside the alphabet, padding
// where it does not belong or a cut quantum is "illegal base64 data at input byte N".
Result<std::string> decodeBase64(std::string_view text, Base64 form);
std::string encodeBase64(std::string_view bytes, Base64 form);

}  // namespace quelvovpn::base
