#pragma once
// The port plan of one service: every protocol's port slots as the backend reports them. Plans
// are immutable values, so a page can keep the plan it loaded beside the one being edited and
// compare them at any time; every edit makes a new plan.
#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

enum class ProtocolKind {
  kestrix,
  quelvo,
  vless,
  vlessXhttp,
  hysteria,
  wireguard,
  openvpn,
  shadowsocks,
  vmess,
  lightway,
  ikev2
};
inline constexpr std::size_t kProtocolKindCount = 11;

// Compared exactly: "vlessXhttp" is camelCase. Not the profile type names ("vless-xhttp").
std::string_view wireKey(ProtocolKind kind);
std::string_view displayName(ProtocolKind kind);
std::optional<ProtocolKind> protocolKindFromKey(std::string_view key);

enum class PortProto { tcp, udp };

// One port or one contiguous range of a protocol.
struct PortSlot {
  int64_t port = 0;
  int64_t end = 0;
  std::vector<PortProto> protos{PortProto::tcp};  // in the order read, no repeats
  bool fixed = false;

  // The slot a rule uses past the end of a protocol's slots (a slot being added).
  static PortSlot empty() { return PortSlot{}; }

  bool has(PortProto proto) const;
  // Same width, transports and flag, starting at `to`.
  PortSlot moveTo(int64_t to) const;
  bool overlaps(const PortSlot& other) const;
  // "5000" or "5000–5010" (an en dash).
  std::string portLabel() const;
  // "UDP", "TCP" or "UDP + TCP".
  std::string protoLabel() const;
  bool _sameProtos(const std::vector<PortProto>& other) const;

  // The flag is not compared.
  bool operator==(const PortSlot& other) const;
  std::size_t hashCode() const;
};

struct ProtocolPorts {
  ProtocolKind kind = ProtocolKind::kestrix;
  std::vector<PortSlot> defaults;
  std::vector<PortSlot> slots;
  std::vector<int64_t> fallback;  // UDP ports no other protocol may cover
  bool recommended = false;
  bool offered = true;

  bool isCustom() const;
  bool locked() const;
  ProtocolPorts withSlot(std::size_t index, PortSlot slot) const;
  ProtocolPorts withoutExtraSlot() const;
};

struct PortChange {
  ProtocolKind kind;
  std::optional<PortSlot> before;  // none: a new slot
  std::optional<PortSlot> after;   // none: a removed slot
};

// What a check of one move answers; defined with the rules.
struct PortCheck;
enum class ConflictFix { swap, moveOther, manual };
struct PortConflict;

struct PortPlan {
  std::vector<ProtocolPorts> protocols;  // by kind when read

  // The first protocol of the kind; asking for a kind the plan lacks is a programming error.
  const ProtocolPorts& of(ProtocolKind kind) const;
  const ProtocolPorts* find(ProtocolKind kind) const;
  PortPlan replace(const ProtocolPorts& protocol) const;
  PortPlan resetAll() const;
  std::vector<PortChange> diff(const PortPlan& base) const;

  // The rules (features/protocol_ports/port_plan.cpp).
  PortCheck check(ProtocolKind kind, std::size_t index, int64_t port) const;
  PortCheck checkManual(ProtocolKind kind, std::size_t index, int64_t typedPort,
                        const PortConflict& conflict, int64_t manualPort) const;
  PortPlan apply(ProtocolKind kind, std::size_t index, int64_t typedPort,
                 std::optional<ConflictFix> fix = std::nullopt,
                 std::optional<int64_t> manualPort = std::nullopt) const;
  std::optional<int64_t> suggest(ProtocolKind kind, std::size_t index,
                                 const std::optional<PortSlot>& keepClear = std::nullopt) const;
  bool _freeFor(const PortSlot& slot,
                const std::vector<std::pair<ProtocolKind, std::size_t>>& exceptions,
                const std::optional<PortSlot>& plus = std::nullopt) const;
  // The slot being edited: the protocol's slot at the index, or the empty slot past its end.
  PortSlot _slotAt(ProtocolKind kind, std::size_t index) const;
};

struct ProtocolPortsState {
  PortPlan plan;
  bool kestrixExtraSupported = false;
  bool applying = false;
  std::optional<bool> active;

  static ProtocolPortsState fromJson(const nlohmann::json& data);
};

std::optional<ProtocolPorts> protocolPortsFromJson(const nlohmann::json& object);
std::optional<PortSlot> _slot(const nlohmann::json& value,
                              std::optional<bool> fixed = std::nullopt);
std::optional<int64_t> _int(const nlohmann::json* value);
std::vector<PortProto> _protos(const nlohmann::json* value);

// The "ports" map of an update: "<wire key>:<index>" -> first port, 0 for a removed slot.
std::map<std::string, int64_t> protocolPortsBody(const PortPlan& edited, const PortPlan& loaded);

// A refusal of the ports endpoint, carried as a failure's details.
struct ProtocolPortsRejection {
  std::string errorCode;
  std::optional<std::string> key;    // "<wire key>:<index>"
  std::optional<std::string> other;  // the other slot, same form
  std::optional<std::string> service;
  bool fallback = false;

  std::optional<ProtocolKind> kind() const;
  std::optional<ProtocolKind> otherKind() const;
  static std::optional<ProtocolPortsRejection> fromBody(const nlohmann::json& body,
                                                        std::optional<int> status);
};

std::optional<std::string> protocolPortsErrorKey(
    const std::optional<std::string>& code,
    const std::optional<ProtocolPortsRejection>& rejection = std::nullopt);

}  // namespace quelvo
