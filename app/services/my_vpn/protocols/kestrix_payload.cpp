/*
 * Unpacks the object that a JSON envelope carries as base64 text. The outer JSON is parsed first,
 * then its payload text is measured, decoded and parsed again, and a failed step ends in none.
 */
#include "services/my_vpn/protocols/kestrix_payload.h"

#include "foundation/base64.h"
#include "foundation/json_util.h"

namespace quelvo {

std::optional<std::string> kestrixBase64Decode(std::string_view text) {
  if (auto bytes = base64Decode(text, Base64Alphabet::standard, Base64Padding::optional)) {
    return bytes;
  }
  return base64Decode(text, Base64Alphabet::urlSafe, Base64Padding::optional);
}

// The number is compared in the type it is stored in, so 1 and 1.0 pass while 1.5, true and the
// text "1" do not.
bool kestrixNumberOne(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number()) return false;
  if (value->is_number_float()) return value->get<double>() == 1.0;
  if (value->is_number_unsigned()) return value->get<uint64_t>() == 1;
  return value->get<int64_t>() == 1;
}

std::optional<nlohmann::json> kestrixEnvelopePayload(std::string_view envelope,
                                                     std::size_t maxChars) {
  const nlohmann::json outer = parseJsonBounded(envelope);
  if (!outer.is_object()) return std::nullopt;
  const nlohmann::json* payload = jsonMember(outer, "payload");
  if (payload == nullptr || !payload->is_string()) return std::nullopt;
  const auto& text = payload->get_ref<const std::string&>();
  // The limit counts base64 characters and comes before the decoding, so an overlong text is never
  // decoded.
  if (text.size() > maxChars) return std::nullopt;
  const auto bytes = kestrixBase64Decode(text);
  if (!bytes) return std::nullopt;
  nlohmann::json decoded = parseJsonBounded(*bytes);
  if (!decoded.is_object()) return std::nullopt;
  return decoded;
}

}  // namespace quelvo
