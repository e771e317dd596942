/*
 * Reads, writes, edits and hashes a service's IP family choice. Reading is strict about types but
 * lets keys be missing, and writing leaves out the two keys whose absence already says the same.
 * Equality, declared in the header, and the hash both cover all six fields, so the two agree.
 */
#include "models/ip_family_preference.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace quelvo {

IpFamilyPreference IpFamilyPreference::fromJson(const RecordJson& object) {
  using namespace record_json;
  if (!object.is_object()) throw RecordTypeError("IP family preference is not an object");
  IpFamilyPreference p;
  // The last argument repeats the field's default from the header: IPv4 starts on, the other flags
  // off. Change both together.
  p.ipv4Enabled = strictBool(member(object, "ipv4_enabled"), "ipv4_enabled", true);
  p.ipv6Enabled = strictBool(member(object, "ipv6_enabled"), "ipv6_enabled", false);
  p.ipv6Available = strictBool(member(object, "ipv6_available"), "ipv6_available", false);
  p.ipv4DisableAvailable =
      strictBool(member(object, "ipv4_disable_available"), "ipv4_disable_available", false);
  // Stays empty without a given value, so "not reported" remains distinct from an explicit false.
  if (const RecordJson* active = member(object, "ipv6_active"); given(active)) {
    p.ipv6Active = strictBool(active, "ipv6_active", false);
  }
  p.ipFamilyApplying =
      strictBool(member(object, "ip_family_applying"), "ip_family_applying", false);
  return p;
}

RecordJson IpFamilyPreference::toJson() const {
  RecordJson out = RecordJson::object();
  out["ipv4_enabled"] = ipv4Enabled;
  out["ipv6_enabled"] = ipv6Enabled;
  out["ipv6_available"] = ipv6Available;
  out["ipv4_disable_available"] = ipv4DisableAvailable;
  // Written only when known, which keeps the three states apart in the output.
  if (ipv6Active) out["ipv6_active"] = *ipv6Active;
  if (ipFamilyApplying) out["ip_family_applying"] = true;
  return out;
}

// An empty argument keeps the current value; the availability, active and applying fields are
// carried over untouched.
IpFamilyPreference IpFamilyPreference::copyWith(std::optional<bool> ipv4,
                                                std::optional<bool> ipv6) const {
  IpFamilyPreference copy = *this;
  if (ipv4) copy.ipv4Enabled = *ipv4;
  if (ipv6) copy.ipv6Enabled = *ipv6;
  return copy;
}

}  // namespace quelvo

std::size_t std::hash<quelvo::IpFamilyPreference>::operator()(
    const quelvo::IpFamilyPreference& p) const noexcept {
  // Three states for the optional flag, one bit for each of the others.
  const std::size_t active = p.ipv6Active ? (*p.ipv6Active ? 2 : 1) : 0;
  // Bits 0 to 4 hold the flags and bits 5 and 6 the optional, so different records give different
  // numbers: IPv4 alone is 1, and with ipv6Active true it is 1 + (2 << 5) = 65.
  const std::size_t bits = (p.ipv4Enabled ? 1u : 0u) | (p.ipv6Enabled ? 2u : 0u) |
                           (p.ipv6Available ? 4u : 0u) | (p.ipv4DisableAvailable ? 8u : 0u) |
                           (p.ipFamilyApplying ? 16u : 0u) | (active << 5);
  return std::hash<std::size_t>{}(bits);
}
