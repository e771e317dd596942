#include "models/quelvo_awg_params.h"

#include <array>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string_view>

#include "foundation/json_util.h"

namespace quelvo {
namespace {

constexpr int64_t kMaxPacket = 1199;
constexpr int64_t kMaxMagic = 4294967295LL;

int64_t numberOr(const nlohmann::json& data, std::string_view key, int64_t fallback) {
  const nlohmann::json* v = jsonMember(data, key);
  if (v == nullptr || !v->is_number()) return fallback;
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    return u > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<int64_t>();
  return jsonTruncated(*v).value_or(fallback);
}

// A boolean, or none for null and absence; anything else is refused.
std::optional<bool> strictFlag(const nlohmann::json& data, std::string_view key) {
  const nlohmann::json* v = jsonMember(data, key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) {
    throw std::invalid_argument("\"" + std::string(key) + "\" is not a boolean");
  }
  return v->get<bool>();
}

}  // namespace

nlohmann::ordered_json QuelvoAWGParams::toJson() const {
  return nlohmann::ordered_json{{"jc", jc}, {"jmin", jmin}, {"jmax", jmax}, {"s1", s1},
                                {"s2", s2}, {"s3", s3},     {"s4", s4},     {"h1", h1},
                                {"h2", h2}, {"h3", h3},     {"h4", h4}};
}

QuelvoAWGParams QuelvoAWGParams::fromJson(const nlohmann::json& data) {
  const QuelvoAWGParams d;
  QuelvoAWGParams p;
  p.jc = numberOr(data, "jc", d.jc);
  p.jmin = numberOr(data, "jmin", d.jmin);
  p.jmax = numberOr(data, "jmax", d.jmax);
  p.s1 = numberOr(data, "s1", d.s1);
  p.s2 = numberOr(data, "s2", d.s2);
  p.s3 = numberOr(data, "s3", d.s3);
  p.s4 = numberOr(data, "s4", d.s4);
  p.h1 = numberOr(data, "h1", d.h1);
  p.h2 = numberOr(data, "h2", d.h2);
  p.h3 = numberOr(data, "h3", d.h3);
  p.h4 = numberOr(data, "h4", d.h4);
  const nlohmann::json* custom = jsonMember(data, "is_custom");
  p.isCustom = custom != nullptr && custom->is_boolean() && custom->get<bool>();
  p.quelvoAwgActive = strictFlag(data, "quelvo_awg_active");
  p.quelvoAwgApplying = strictFlag(data, "quelvo_awg_applying").value_or(false);
  return p;
}

std::size_t QuelvoAWGParams::hash() const {
  std::size_t h = 17;
  for (int64_t v : {jc, jmin, jmax, s1, s2, s3, s4, h1, h2, h3, h4}) {
    h = h * 31 + std::hash<int64_t>()(v);
  }
  h = h * 31 + std::hash<bool>()(isCustom);
  h = h * 31 + (quelvoAwgActive ? std::hash<bool>()(*quelvoAwgActive) + 1 : 0);
  return h * 31 + std::hash<bool>()(quelvoAwgApplying);
}

std::optional<std::string> validateQuelvoAWGParams(const QuelvoAWGParams& p) {
  if (p.jc < 1 || p.jc > 12) return "jc_out_of_range";
  if (p.jmin < 1) return "jmin_out_of_range";
  if (p.jmax < p.jmin || p.jmax > kMaxPacket) return "junk_size_invalid";
  for (int64_t s : {p.s1, p.s2, p.s3, p.s4}) {
    if (s < 12) return "header_prefix_too_small";
  }
  // Paddings are at least 12 here and at most 1199 once added, so the sums cannot overflow.
  const std::array<std::pair<int64_t, int64_t>, 4> paddings = {
      {{p.s1, 148}, {p.s2, 92}, {p.s3, 64}, {p.s4, 32}}};
  std::set<int64_t> sizes;
  for (const auto& [s, base] : paddings) {
    if (s > kMaxPacket - base) return "header_prefix_too_large";
    sizes.insert(s + base);
  }
  if (sizes.size() != 4) return "header_prefix_ambiguous";
  std::set<int64_t> magics;
  for (int64_t h : {p.h1, p.h2, p.h3, p.h4}) {
    if (h < 0 || h > kMaxMagic) return "header_magic_out_of_range";
    if (!magics.insert(h).second) return "header_magic_collision";
  }
  return std::nullopt;
}

std::string quelvoAWGParamsErrorLocalizationKey(const std::string& code) {
  static constexpr std::array<std::string_view, 8> kCodes = {
      "jc_out_of_range",           "jmin_out_of_range",       "junk_size_invalid",
      "header_prefix_too_small",   "header_prefix_too_large", "header_prefix_ambiguous",
      "header_magic_out_of_range", "header_magic_collision"};
  for (std::string_view c : kCodes) {
    if (c == code) return "quelvo_awg_error_" + code;
  }
  return "unexpected_error";
}

}  // namespace quelvo
