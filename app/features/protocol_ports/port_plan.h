#pragma once
// The rules a port move is checked against: the valid range, SSH, DNS, the low-port allow list,
// the server's own services, fallback ports and every other slot of the plan. Pure functions of
// a PortPlan; the backend runs its own checks on an update.
#include <optional>
#include <string>
#include <variant>

#include "models/protocol_ports.h"

namespace quelvo {

enum class PortRefusal { outOfRange, ssh, dns, system };

struct PortUnchanged {
  bool operator==(const PortUnchanged&) const = default;
};
struct PortFree {
  bool operator==(const PortFree&) const = default;
};
struct PortRefused {
  PortRefusal reason;
  std::optional<std::string> service;  // the server service or the protocol not offered
  bool operator==(const PortRefused&) const = default;
};
struct PortConflict {
  bool onFallback = false;
  ProtocolKind kind;
  std::size_t index = 0;
  std::optional<int64_t> swapPort;
  std::optional<int64_t> movePort;
  bool operator==(const PortConflict&) const = default;
};

struct PortCheck {
  std::variant<PortUnchanged, PortFree, PortRefused, PortConflict> value;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&value);
  }
  bool operator==(const PortCheck&) const = default;
};

// The server's own services whose ports no protocol may take: the first one the slot overlaps.
std::optional<std::string> _hiddenServiceAt(const PortSlot& slot);
// "Lightway" for lightway, otherwise the wire key.
std::string notOfferedServiceName(ProtocolKind kind);

}  // namespace quelvo
