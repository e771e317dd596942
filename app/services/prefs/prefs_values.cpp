/*
 * Converts between the typed variant and JSON. Writing follows the type the variant holds; reading
 * follows the JSON type and gives none where no alternative fits.
 */
#include "services/prefs/prefs_values.h"

#include <limits>

namespace quelvo {

nlohmann::ordered_json prefValueToJson(const PrefValue& value) {
  return std::visit([](const auto& v) { return nlohmann::ordered_json(v); }, value);
}

std::optional<PrefValue> prefValueFromJson(const nlohmann::ordered_json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return PrefValue(value.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return PrefValue(value.get<int64_t>());
    // The parser marks non-negative integers as unsigned, so an ordinary 5 arrives here. Up to
    // 9223372036854775807 the value stays an integer; 9223372036854775808 becomes a double, which
    // may lose low digits.
    case nlohmann::json::value_t::number_unsigned: {
      const auto u = value.get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return PrefValue(static_cast<int64_t>(u));
      }
      return PrefValue(static_cast<double>(u));
    }
    case nlohmann::json::value_t::number_float:
      return PrefValue(value.get<double>());
    case nlohmann::json::value_t::string:
      return PrefValue(value.get<std::string>());
    case nlohmann::json::value_t::array: {
      std::vector<std::string> list;
      for (const auto& item : value) {
        // One item that is not a string rejects the whole list; an empty array gives an empty
        // list.
        if (!item.is_string()) return std::nullopt;
        list.push_back(item.get<std::string>());
      }
      return PrefValue(std::move(list));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace quelvo
