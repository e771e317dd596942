#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

enum class Base64Alphabet {
  standard,  // "+" and "/"
  urlSafe,   // "-" and "_"
};

enum class Base64Padding {
  required,   // length a multiple of 4, "=" filling the last group
  optional,   // either complete padding or none at all
  forbidden,  // no "=" anywhere
};

// Encodes bytes (held in a std::string); pads with "=" when `pad` is true.
std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::standard,
                         bool pad = true);

// Strict decoding: only characters of the chosen alphabet, "=" only as padding at the end and as
// the mode allows, no white space, and the unused bits of the last character zero (one text per
// value). Gives nothing on any violation.
std::optional<std::string> base64Decode(std::string_view text,
                                        Base64Alphabet alphabet = Base64Alphabet::standard,
                                        Base64Padding padding = Base64Padding::required);

}  // namespace quelvo
