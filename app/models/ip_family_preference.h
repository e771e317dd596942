#pragma once
// A service's IP family choice as the server settings read and write it.
#include <cstddef>
#include <optional>

#include "models/record_json.h"

namespace quelvo {

struct IpFamilyPreference {
  bool ipv4Enabled = true;
  bool ipv6Enabled = false;
  bool ipv6Available = false;
  bool ipv4DisableAvailable = false;
  std::optional<bool> ipv6Active;
  bool ipFamilyApplying = false;

  // Every key must be a JSON bool or null; anything else throws RecordTypeError.
  static IpFamilyPreference fromJson(const RecordJson& object);
  RecordJson toJson() const;

  IpFamilyPreference copyWith(std::optional<bool> ipv4Enabled,
                              std::optional<bool> ipv6Enabled) const;

  bool operator==(const IpFamilyPreference&) const = default;
};

}  // namespace quelvo

template <>
struct std::hash<quelvo::IpFamilyPreference> {
  std::size_t operator()(const quelvo::IpFamilyPreference& p) const noexcept;
};
