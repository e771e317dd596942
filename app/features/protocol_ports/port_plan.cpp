/*
 * Judges a port move and works out the plan that results from it. A check runs from the most basic
 * rule to the most specific and stops at the first that applies: unchanged, range, server ports,
 * fallback ports, then other slots. For a taken port it also looks for ways out, using the same
 * search that proposes ports elsewhere. Applying a move repeats the check on the same plan, so the
 * fix it carries out matches the one that was offered.
 */
#include "features/protocol_ports/port_plan.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quelvo {
namespace {

constexpr int64_t kMaxPort = 65535;
// Other ports below 1024 are refused. Being listed is not enough: 444 is here, yet a slot that
// overlaps openconnect is refused before this list is read.
constexpr std::array<int64_t, 7> kLowPortsAllowed = {80, 123, 443, 444, 853, 993, 995};
// Tried in order, so the first free port wins. _freeFor doesn't test the range, SSH, DNS or
// low-port rules, so an entry must be a port that passes them.
constexpr std::array<int64_t, 7> kUdpCandidates = {443, 3478, 5349, 8443, 4433, 10443, 20000};
constexpr std::array<int64_t, 8> kTcpCandidates = {443, 8443, 2053, 2083, 2087, 2096, 8080, 8880};
// Tried once the lists are used up: 20000, 20007 and so on to 64996.
constexpr int64_t kScanFrom = 20000;
constexpr int64_t kScanStep = 7;
constexpr int64_t kScanBelow = 65000;

struct HiddenService {
  const char* name;
  int64_t port;
  bool tcp;
  bool udp;
};
constexpr std::array<HiddenService, 8> kHiddenServices = {{
    {"v2ray", 10001, true, false},
    {"socks5", 1080, true, false},
    {"openconnect", 444, true, true},
    {"pptp", 1723, true, false},
    {"softether", 1195, false, true},
    {"wstunnel", 9443, true, false},
    {"outline", 8081, true, false},
    {"outline", 8082, true, true},
}};

// The protos are cleared first so that the slot has just the transports flagged for the service.
PortSlot hiddenSlot(const HiddenService& s) {
  PortSlot slot;
  slot.port = s.port;
  slot.end = s.port;
  slot.protos.clear();
  if (s.tcp) slot.protos.push_back(PortProto::tcp);
  if (s.udp) slot.protos.push_back(PortProto::udp);
  return slot;
}

bool onFallback(const PortSlot& slot, const ProtocolPorts& protocol) {
  if (!slot.has(PortProto::udp)) return false;
  return std::any_of(protocol.fallback.begin(), protocol.fallback.end(),
                     [&](int64_t f) { return f >= slot.port && f <= slot.end; });
}

PortCheck refused(PortRefusal reason, std::optional<std::string> service = std::nullopt) {
  return {PortRefused{reason, std::move(service)}};
}

}  // namespace

std::optional<std::string> _hiddenServiceAt(const PortSlot& slot) {
  for (const auto& s : kHiddenServices) {
    if (slot.overlaps(hiddenSlot(s))) return std::string(s.name);
  }
  return std::nullopt;
}

std::string notOfferedServiceName(ProtocolKind kind) {
  if (kind == ProtocolKind::lightway) return "Lightway";
  return std::string(wireKey(kind));
}

PortCheck PortPlan::check(ProtocolKind kind, std::size_t index, int64_t port) const {
  const PortSlot edited = _slotAt(kind, index);
  const PortSlot moved = edited.moveTo(port);
  const int64_t oldPort = edited.port;
  // Tested before the rules, so a slot already on a port they would refuse reports unchanged
  // there.
  if (port == oldPort) return {PortUnchanged{}};
  // The upper bound is tested on the moved slot's end, so a range is refused when only its tail
  // passes 65535.
  if (port < 1 || moved.end > kMaxPort) return refused(PortRefusal::outOfRange);

  const auto hidden = _hiddenServiceAt(moved);
  // Each port of the range is tested. SSH counts only for a slot with TCP, DNS for either
  // transport, and a hidden service is reported before the low-port rule so that the refusal can
  // name it.
  for (int64_t p = moved.port; p <= moved.end; ++p) {
    if (p == 22 && moved.has(PortProto::tcp)) return refused(PortRefusal::ssh);
    if (p == 53) return refused(PortRefusal::dns);
    if (hidden) return refused(PortRefusal::system, hidden);
    if (p >= 1024) continue;
    if (std::find(kLowPortsAllowed.begin(), kLowPortsAllowed.end(), p) == kLowPortsAllowed.end()) {
      return refused(PortRefusal::system);
    }
  }

  for (const auto& other : protocols) {
    if (other.kind == kind) continue;
    for (int64_t f : other.fallback) {
      if (moved.has(PortProto::udp) && f >= moved.port && f <= moved.end) {
        // The index is only a filler here. With no swap or move port, the caller has no fix to
        // offer for the other protocol.
        return {PortConflict{true, other.kind, 0, std::nullopt, std::nullopt}};
      }
    }
  }

  for (const auto& other : protocols) {
    for (std::size_t i = 0; i < other.slots.size(); ++i) {
      // Only the edited slot itself is skipped; the other slots of its own protocol still count.
      if (other.kind == kind && i == index) continue;
      const PortSlot& held = other.slots[i];
      if (!held.overlaps(moved)) continue;
      if (!other.offered) return refused(PortRefusal::system, notOfferedServiceName(other.kind));
      PortConflict conflict{false, other.kind, i, std::nullopt, std::nullopt};
      // The edited slot gives up its old port only for the transports it had. A slot with TCP and
      // UDP therefore can't swap with one that has UDP alone.
      const bool transportsCovered = std::all_of(held.protos.begin(), held.protos.end(),
                                                 [&](PortProto p) { return edited.has(p); });
      if (oldPort >= 1 && !held.fixed && transportsCovered &&
          _freeFor(held.moveTo(oldPort), {{kind, index}, {other.kind, i}})) {
        conflict.swapPort = oldPort;
      }
      // The target is passed as keepClear because the edited slot isn't there yet in this plan.
      // Its old port still counts as taken, so moving and swapping lead to different ports.
      if (!held.fixed) conflict.movePort = suggest(other.kind, i, moved);
      return {conflict};
    }
  }
  return {PortFree{}};
}

// The exceptions are slots treated as vacated; plus is a place to treat as taken though the plan
// doesn't show it.
bool PortPlan::_freeFor(const PortSlot& slot,
                        const std::vector<std::pair<ProtocolKind, std::size_t>>& exceptions,
                        const std::optional<PortSlot>& plus) const {
  if (_hiddenServiceAt(slot)) return false;
  // The protocol of the first exception is left out of the fallback test, so the order of the
  // exceptions matters. With none, each protocol is tested.
  const std::optional<ProtocolKind> owner =
      exceptions.empty() ? std::nullopt : std::optional<ProtocolKind>(exceptions.front().first);
  for (const auto& protocol : protocols) {
    if (protocol.kind != owner && onFallback(slot, protocol)) return false;
    for (std::size_t i = 0; i < protocol.slots.size(); ++i) {
      const bool excepted = std::find(exceptions.begin(), exceptions.end(),
                                      std::pair{protocol.kind, i}) != exceptions.end();
      if (!excepted && protocol.slots[i].overlaps(slot)) return false;
    }
  }
  return !(plus && plus->overlaps(slot));
}

std::optional<int64_t> PortPlan::suggest(ProtocolKind kind, std::size_t index,
                                         const std::optional<PortSlot>& keepClear) const {
  const PortSlot slot = _slotAt(kind, index);
  std::vector<int64_t> candidates;
  if (slot.has(PortProto::udp)) {
    candidates.assign(kUdpCandidates.begin(), kUdpCandidates.end());
  } else {
    candidates.assign(kTcpCandidates.begin(), kTcpCandidates.end());
  }
  for (int64_t p = kScanFrom; p < kScanBelow; p += kScanStep) candidates.push_back(p);
  for (int64_t candidate : candidates) {
    if (candidate == slot.port) continue;
    const PortSlot moved = slot.moveTo(candidate);
    if (moved.end > kMaxPort) continue;
    if (_freeFor(moved, {{kind, index}}, keepClear)) return candidate;
  }
  return std::nullopt;
}

// The typed port is put in place first. The edited slot's old port thus counts as vacated and may
// be entered for the other slot, while the typed port counts as taken.
PortCheck PortPlan::checkManual(ProtocolKind kind, std::size_t index, int64_t typedPort,
                                const PortConflict& conflict, int64_t manualPort) const {
  const PortPlan placed = replace(of(kind).withSlot(index, _slotAt(kind, index).moveTo(typedPort)));
  return placed.check(conflict.kind, conflict.index, manualPort);
}

PortPlan PortPlan::apply(ProtocolKind kind, std::size_t index, int64_t typedPort,
                         std::optional<ConflictFix> fix, std::optional<int64_t> manualPort) const {
  const PortCheck result = check(kind, index, typedPort);
  const PortPlan placed = replace(of(kind).withSlot(index, _slotAt(kind, index).moveTo(typedPort)));
  const PortConflict* conflict = result.as<PortConflict>();
  // Without a conflict or a chosen fix only the edited slot moves.
  if (conflict == nullptr || !fix) return placed;
  std::optional<int64_t> target;
  switch (*fix) {
    case ConflictFix::swap:
      target = conflict->swapPort;
      break;
    case ConflictFix::moveOther:
      target = conflict->movePort;
      break;
    case ConflictFix::manual:
      target = manualPort;
      break;
  }
  // A fix without a port, or an index past the other protocol's slots, leaves the other protocol
  // as it is.
  if (!target) return placed;
  const ProtocolPorts& other = placed.of(conflict->kind);
  if (conflict->index >= other.slots.size()) return placed;
  return placed.replace(
      other.withSlot(conflict->index, other.slots[conflict->index].moveTo(*target)));
}

}  // namespace quelvo
