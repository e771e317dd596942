#pragma once
// Small readers shared by the records that come from the backend and the daemon.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "localization/text_case.h"  // lowerAscii, upperAscii

namespace quelvo {

// Without surrounding Unicode white space and byte-order marks.
std::string trimText(std::string_view text);
// trimText then lowerAscii: the form names are compared in.
std::string normalisedName(std::string_view text);
// trimText then upperAscii: the form codes (a country, a currency, a promo code) are sent in.
std::string upperCodeText(std::string_view text);
// A JSON value as text: a string as it is, null as "null", anything else as compact JSON.
std::string jsonTextForm(const nlohmann::json& value);
// The first n characters (code points) of a text; a text no longer stays whole.
std::string firstChars(std::string_view text, size_t n);
// `text` with every `from` replaced by `to`, left to right; an empty `from` changes nothing.
std::string replaceAllText(std::string_view text, std::string_view from, std::string_view to);

}  // namespace quelvo
