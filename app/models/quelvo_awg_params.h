#pragma once
// The masking parameters of the service's own WireGuard variant (AmneziaWG's junk packets,
// paddings and message type values), as the backend stores them per service.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace quelvo {

struct QuelvoAWGParams {
  int64_t jc = 5;
  int64_t jmin = 10;
  int64_t jmax = 50;
  int64_t s1 = 12;
  int64_t s2 = 12;
  int64_t s3 = 12;
  int64_t s4 = 12;
  int64_t h1 = 1;
  int64_t h2 = 2;
  int64_t h3 = 3;
  int64_t h4 = 4;
  bool isCustom = false;
  std::optional<bool> quelvoAwgActive;
  bool quelvoAwgApplying = false;

  // Exactly the eleven numbers, in order; the flags are never written.
  nlohmann::ordered_json toJson() const;
  // Numbers: an integer as it is, another number truncated, anything else the default (texts are
  // not parsed). Throws std::invalid_argument for an "active"/"applying" flag of another kind.
  static QuelvoAWGParams fromJson(const nlohmann::json& data);

  bool operator==(const QuelvoAWGParams&) const = default;
  std::size_t hash() const;
};

// The code of the first rule the set breaks, or none.
std::optional<std::string> validateQuelvoAWGParams(const QuelvoAWGParams& params);
std::string quelvoAWGParamsErrorLocalizationKey(const std::string& code);

}  // namespace quelvo
