#pragma once
// How the premium service packs what it signs: base64 of either alphabet, inside a JSON envelope.
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// Standard or URL-safe alphabet, with or without padding.
std::optional<std::string> kestrixBase64Decode(std::string_view text);

// The version numbers of envelopes and profiles: one, written as an integer or a float.
bool kestrixNumberOne(const nlohmann::json* value);

// The object an envelope's "payload" text encodes, bounded in depth; none when the envelope is no
// JSON object, its payload no text or longer than maxChars, or the decoded payload no JSON object.
std::optional<nlohmann::json> kestrixEnvelopePayload(
    std::string_view envelope, std::size_t maxChars = std::numeric_limits<std::size_t>::max());

}  // namespace quelvo
