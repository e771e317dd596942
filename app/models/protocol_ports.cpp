/*
 * Turns the backend's description of protocol ports into a plan that can be edited, compared and
 * written back. ProtocolPortsState::fromJson builds the plan, drops entries it cannot read and
 * leaves one entry per kind in a fixed order. The editing methods return changed copies, so the
 * loaded plan stays available for diff, which lists the changes, and for protocolPortsBody, which
 * needs it to tell which slots were removed. When the backend refuses, ProtocolPortsRejection and
 * protocolPortsErrorKey turn its answer into the key of a message.
 */
#include "models/protocol_ports.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

struct KindName {
  std::string_view wire;
  std::string_view display;
};

// The position in this table is the numeric value of the ProtocolKind: wireKey and displayName
// index by it and protocolKindFromKey casts it back. A new kind must take the same place in both.
// The order here is also the order of a loaded plan.
constexpr std::array<KindName, kProtocolKindCount> kKinds = {{
    {"kestrix", "Quelvo KESTRIX"},
    {"quelvo", "Quelvo"},
    {"vless", "VLESS"},
    {"vlessXhttp", "VLESS 2.0"},
    {"hysteria", "Hysteria 2"},
    {"wireguard", "WireGuard"},
    {"openvpn", "OpenVPN"},
    {"shadowsocks", "Shadowsocks"},
    {"vmess", "VMess"},
    {"lightway", "Lightway"},
    {"ikev2", "IKEv2"},
}};

std::size_t indexOf(ProtocolKind kind) { return static_cast<std::size_t>(kind); }

// Unknown words are dropped without an error and a repeated protocol is added once. _sameProtos
// relies on there being no repeats.
void addProto(std::vector<PortProto>& into, std::string_view text) {
  const std::string word = normalisedName(text);
  std::optional<PortProto> proto;
  if (word == "tcp") proto = PortProto::tcp;
  if (word == "udp") proto = PortProto::udp;
  if (proto && std::find(into.begin(), into.end(), *proto) == into.end()) into.push_back(*proto);
}

std::vector<PortSlot> slotsOf(const nlohmann::json* list,
                              const std::vector<PortSlot>* fixedFrom = nullptr) {
  std::vector<PortSlot> out;
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& item : *list) {
    std::optional<bool> fixed;
    // A default takes the flag of the current slot at its index.
    if (fixedFrom != nullptr && out.size() < fixedFrom->size())
      fixed = (*fixedFrom)[out.size()].fixed;
    // An unreadable item leaves no gap, so the slots after it move down by one index.
    if (auto slot = _slot(item, fixed)) out.push_back(std::move(*slot));
  }
  return out;
}

std::optional<std::string> memberText(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = jsonMember(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return jsonText(*value);
}

// A slot key is the wire name, a colon and an index: "vless:0" is looked up as "vless". Without a
// colon find returns npos and the full text is looked up.
std::optional<ProtocolKind> kindOfKey(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  return protocolKindFromKey(std::string_view(*key).substr(0, key->find(':')));
}

}  // namespace

std::string_view wireKey(ProtocolKind kind) { return kKinds[indexOf(kind)].wire; }
std::string_view displayName(ProtocolKind kind) { return kKinds[indexOf(kind)].display; }

std::optional<ProtocolKind> protocolKindFromKey(std::string_view key) {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i].wire == key) return static_cast<ProtocolKind>(i);
  }
  return std::nullopt;
}

// ---- PortSlot ----

bool PortSlot::has(PortProto proto) const {
  return std::find(protos.begin(), protos.end(), proto) != protos.end();
}

// Keeps the width of the range: 5000 to 5010 moved to 6000 ends at 6010. The protocols and the
// fixed flag are carried over.
PortSlot PortSlot::moveTo(int64_t to) const {
  PortSlot moved = *this;
  moved.port = to;
  // Wire values may be anything: saturate instead of overflowing; such a slot is out of range.
  int64_t width = 0;
  if (__builtin_sub_overflow(end, port, &width) || __builtin_add_overflow(to, width, &moved.end)) {
    moved.end = INT64_MAX;
  }
  return moved;
}

// Both ends are inclusive, so 400 to 450 and 450 to 460 meet at 450. Without a protocol in common
// there is no overlap: TCP and UDP can use the same port.
bool PortSlot::overlaps(const PortSlot& other) const {
  const bool shared =
      std::any_of(protos.begin(), protos.end(), [&](PortProto p) { return other.has(p); });
  return shared && other.end >= port && end >= other.port;
}

std::string PortSlot::portLabel() const {
  if (port < end) return std::to_string(port) + "\u2013" + std::to_string(end);
  return std::to_string(port);
}

// UDP comes first whatever the order in protos, so equal slots get the same label.
std::string PortSlot::protoLabel() const {
  std::string out;
  if (has(PortProto::udp)) out = "UDP";
  if (has(PortProto::tcp)) out += out.empty() ? "TCP" : " + TCP";
  return out;
}

// Order does not count. Equal sizes and a one-way inclusion are enough only while neither list
// repeats a protocol.
bool PortSlot::_sameProtos(const std::vector<PortProto>& other) const {
  if (other.size() != protos.size()) return false;
  return std::all_of(other.begin(), other.end(), [&](PortProto p) { return has(p); });
}

// The fixed flag takes no part, so slots that differ only in it are equal and diff reports no
// change.
bool PortSlot::operator==(const PortSlot& other) const {
  return port == other.port && end == other.end && _sameProtos(other.protos);
}

// Uses the number of protocols because equal slots may list them in a different order and must
// hash alike. A TCP slot and a UDP slot on one port share a hash; operator== still tells them
// apart.
std::size_t PortSlot::hashCode() const {
  std::size_t h = std::hash<int64_t>()(port);
  h = h * 31 + std::hash<int64_t>()(end);
  return h * 31 + protos.size();
}

// ---- ProtocolPorts ----

bool ProtocolPorts::isCustom() const {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (i >= defaults.size() || !(slots[i] == defaults[i])) return true;
  }
  return false;
}

bool ProtocolPorts::locked() const {
  // all_of is true for an empty list, so an entry without slots counts as locked.
  return std::all_of(slots.begin(), slots.end(), [](const PortSlot& s) { return s.fixed; });
}

// An index past the end appends and leaves no gap: index 5 on two slots adds a third.
ProtocolPorts ProtocolPorts::withSlot(std::size_t index, PortSlot slot) const {
  ProtocolPorts copy = *this;
  if (index < copy.slots.size()) {
    copy.slots[index] = std::move(slot);
  } else {
    copy.slots.push_back(std::move(slot));
  }
  return copy;
}

// Replaces the full slot list with the defaults, so edits to the remaining slots are undone too.
ProtocolPorts ProtocolPorts::withoutExtraSlot() const {
  ProtocolPorts copy = *this;
  copy.slots = defaults;
  return copy;
}

// ---- PortPlan ----

const ProtocolPorts* PortPlan::find(ProtocolKind kind) const {
  for (const auto& p : protocols) {
    if (p.kind == kind) return &p;
  }
  return nullptr;
}

// For kinds known to be in the plan, since a missing one throws; find returns null instead. The
// reference is good only while the plan's list is unchanged.
const ProtocolPorts& PortPlan::of(ProtocolKind kind) const {
  const ProtocolPorts* found = find(kind);
  if (found == nullptr) throw std::logic_error("port plan has no " + std::string(wireKey(kind)));
  return *found;
}

// A kind that is not in the plan is ignored, not added.
PortPlan PortPlan::replace(const ProtocolPorts& protocol) const {
  PortPlan copy = *this;
  for (auto& p : copy.protocols) {
    if (p.kind == protocol.kind) p = protocol;
  }
  return copy;
}

PortPlan PortPlan::resetAll() const {
  PortPlan copy = *this;
  for (auto& p : copy.protocols) p.slots = p.defaults;
  return copy;
}

// Slots are paired by index. An old slot on 443 against new ones on 8443 and 9000 gives a change
// from 443 to 8443 and an addition that has no old slot.
std::vector<PortChange> PortPlan::diff(const PortPlan& base) const {
  std::vector<PortChange> out;
  static const std::vector<PortSlot> kNone;
  for (const auto& edited : protocols) {
    const ProtocolPorts* old = base.find(edited.kind);
    // A kind that base lacks is compared with an empty list, so its slots are reported as
    // additions.
    const std::vector<PortSlot>& oldSlots = old != nullptr ? old->slots : kNone;
    for (std::size_t k = 0; k < edited.slots.size(); ++k) {
      if (k >= oldSlots.size() || !(oldSlots[k] == edited.slots[k])) {
        out.push_back({edited.kind,
                       k < oldSlots.size() ? std::optional<PortSlot>(oldSlots[k]) : std::nullopt,
                       edited.slots[k]});
      }
    }
    // Old slots past the end of the edited list were removed and are reported without a new slot.
    for (std::size_t k = edited.slots.size(); k < oldSlots.size(); ++k) {
      out.push_back({edited.kind, oldSlots[k], std::nullopt});
    }
  }
  return out;
}

// A missing index gives the empty slot, but a missing kind still throws through of.
PortSlot PortPlan::_slotAt(ProtocolKind kind, std::size_t index) const {
  const ProtocolPorts& p = of(kind);
  return index < p.slots.size() ? p.slots[index] : PortSlot::empty();
}

// ---- reading ----

std::optional<int64_t> _int(const nlohmann::json* value) {
  if (value != nullptr && value->is_number_integer()) {
    // Tested before the conversion, which would turn a larger unsigned value into a negative one.
    if (value->is_number_unsigned() && value->get<uint64_t>() > uint64_t(INT64_MAX)) {
      return std::nullopt;
    }
    return value->get<int64_t>();
  }
  if (value != nullptr && value->is_number()) return jsonTruncated(*value);
  // Other kinds of value are tried through their text form, so a port sent as a string can be read
  // too.
  const std::string text = value == nullptr ? std::string() : jsonText(*value);
  return jsonInteger(nlohmann::json(text));
}

// Takes a list or one text with separators: "tcp+udp" and the list of "tcp" and "udp" give the
// same result. Doubled separators make empty words, which addProto ignores.
std::vector<PortProto> _protos(const nlohmann::json* value) {
  std::vector<PortProto> out;
  if (value == nullptr) return out;
  if (value->is_array()) {
    for (const auto& item : *value) addProto(out, jsonText(item));
  } else if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    std::string word;
    for (char c : text) {
      if (c == '+' || c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        addProto(out, std::move(word));
        word.clear();
      } else {
        word += c;
      }
    }
    // The last word has no separator after it, so it is added here.
    addProto(out, std::move(word));
  }
  return out;
}

std::optional<PortSlot> _slot(const nlohmann::json& value, std::optional<bool> fixed) {
  if (!value.is_object()) return std::nullopt;
  const auto port = _int(jsonMember(value, "port"));
  auto protos = _protos(jsonMember(value, "protos"));
  // A slot without a readable port or a known protocol is dropped.
  if (!port || protos.empty()) return std::nullopt;
  PortSlot slot;
  slot.port = *port;
  const auto end = _int(jsonMember(value, "end"));
  // A missing end, or one below the port, makes a single port: port 500 with end 400 becomes 500
  // to 500.
  slot.end = end && *end >= *port ? *end : *port;
  slot.protos = std::move(protos);
  // A flag passed in wins over the one in the object. Without it only a boolean true marks the
  // slot as fixed.
  if (fixed) {
    slot.fixed = *fixed;
  } else {
    const nlohmann::json* flag = jsonMember(value, "fixed");
    slot.fixed = flag != nullptr && flag->is_boolean() && flag->get<bool>();
  }
  return slot;
}

std::optional<ProtocolPorts> protocolPortsFromJson(const nlohmann::json& object) {
  const nlohmann::json* name = jsonMember(object, "protocol");
  if (name == nullptr) return std::nullopt;
  const auto kind = protocolKindFromKey(jsonText(*name));
  if (!kind) return std::nullopt;
  std::vector<PortSlot> current = slotsOf(jsonMember(object, "slots"));
  std::vector<PortSlot> defaults = slotsOf(jsonMember(object, "defaults"), &current);
  if (current.empty() && defaults.empty()) return std::nullopt;
  ProtocolPorts p;
  p.kind = *kind;
  // Each list stands in for the other when that one is empty, so an entry that gets this far has
  // both. Without readable defaults it starts out as not custom.
  p.defaults = defaults.empty() ? current : defaults;
  p.slots = current.empty() ? defaults : current;
  if (const nlohmann::json* list = jsonMember(object, "fallback"); list && list->is_array()) {
    for (const auto& item : *list) {
      if (auto port = _int(&item)) p.fallback.push_back(*port);
    }
  }
  p.recommended = *kind == ProtocolKind::kestrix || *kind == ProtocolKind::quelvo ||
                  *kind == ProtocolKind::vless;
  const nlohmann::json* offered = jsonMember(object, "offered");
  // Offered unless the backend says false; a missing or non-boolean value leaves the protocol
  // offered.
  p.offered = !(offered != nullptr && offered->is_boolean() && !offered->get<bool>());
  return p;
}

ProtocolPortsState ProtocolPortsState::fromJson(const nlohmann::json& data) {
  ProtocolPortsState state;
  const nlohmann::json& body = withinJsonDepth(data);
  if (const nlohmann::json* list = jsonMember(body, "protocols"); list && list->is_array()) {
    for (const auto& item : *list) {
      if (!item.is_object()) continue;
      if (auto p = protocolPortsFromJson(item)) state.plan.protocols.push_back(std::move(*p));
    }
    auto& protocols = state.plan.protocols;
    // The sort puts entries of one kind next to each other, as unique needs, and being stable it
    // keeps them in the order sent, so the one that unique keeps is the first sent.
    std::stable_sort(protocols.begin(), protocols.end(),
                     [](const ProtocolPorts& a, const ProtocolPorts& b) {
                       return indexOf(a.kind) < indexOf(b.kind);
                     });
    // One entry per kind, the first sent: the plan finds, edits and writes a kind by its first
    // entry, so a repeated one would show as a change against itself and write the same keys twice.
    protocols.erase(std::unique(protocols.begin(), protocols.end(),
                                [](const ProtocolPorts& a, const ProtocolPorts& b) {
                                  return a.kind == b.kind;
                                }),
                    protocols.end());
  }
  const auto flag = [&](std::string_view key) {
    const nlohmann::json* v = jsonMember(body, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
  };
  state.kestrixExtraSupported = flag("kestrix_extra_supported");
  state.applying = flag("applying");
  // An absent or non-boolean value leaves the member at its initial value, while the two flags
  // above become false.
  if (const nlohmann::json* v = jsonMember(body, "active"); v && v->is_boolean()) {
    state.active = v->get<bool>();
  }
  return state;
}

// ---- writing ----

std::map<std::string, int64_t> protocolPortsBody(const PortPlan& edited, const PortPlan& loaded) {
  // Keys are the wire name and the slot index: when slot 0 of vless has the default 443 and is now
  // 8443, the body holds "vless:0" with 8443.
  std::map<std::string, int64_t> body;
  for (const auto& p : edited.protocols) {
    if (!p.offered) continue;
    const std::string wire(wireKey(p.kind));
    for (std::size_t j = 0; j < p.slots.size(); ++j) {
      const PortSlot& slot = p.slots[j];
      if (slot.fixed) continue;
      // Compared with the defaults and not with the loaded plan: a custom port that was not
      // touched is written again, and one put back to its default is left out.
      if (j >= p.defaults.size() || p.defaults[j].port != slot.port) {
        body[wire + ":" + std::to_string(j)] = slot.port;
      }
    }
    if (const ProtocolPorts* old = loaded.find(p.kind)) {
      // A slot that the loaded plan had beyond the end of the edited list is written as 0, which
      // is how a removal appears in the body.
      for (std::size_t j = p.slots.size(); j < old->slots.size(); ++j) {
        body[wire + ":" + std::to_string(j)] = 0;
      }
    }
  }
  return body;
}

// ---- refusals ----

std::optional<ProtocolKind> ProtocolPortsRejection::kind() const { return kindOfKey(key); }
std::optional<ProtocolKind> ProtocolPortsRejection::otherKind() const { return kindOfKey(other); }

std::optional<ProtocolPortsRejection> ProtocolPortsRejection::fromBody(const nlohmann::json& body,
                                                                       std::optional<int> status) {
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const nlohmann::json& object = withinJsonDepth(body).is_object() ? body : kEmpty;
  ProtocolPortsRejection r;
  // A code in the body wins over the status. Only 409 and 503 stand in for a missing one; with any
  // other status, or none, the result is none.
  if (auto code = memberText(object, "error_code")) {
    r.errorCode = *code;
  } else if (status == 409) {
    r.errorCode = "operation_running";
  } else if (status == 503) {
    r.errorCode = "protocol_ports_unavailable";
  } else {
    return std::nullopt;
  }
  if (const nlohmann::json* details = jsonMember(object, "details");
      details && details->is_object()) {
    r.key = memberText(*details, "key");
    r.other = memberText(*details, "other");
    r.service = memberText(*details, "service");
    const nlohmann::json* fallback = jsonMember(*details, "fallback");
    r.fallback = fallback != nullptr && fallback->is_boolean() && fallback->get<bool>();
  }
  return r;
}

std::optional<std::string> protocolPortsErrorKey(
    const std::optional<std::string>& code,
    const std::optional<ProtocolPortsRejection>& rejection) {
  if (!code) return std::nullopt;
  // The more specific text needs the refusal's details; without them the general one is chosen.
  if (*code == "port_conflict") {
    return rejection && rejection->fallback ? "ports_err_fallback" : "ports_err_conflict";
  }
  if (*code == "port_reserved") {
    return rejection && rejection->service ? "ports_err_reserved_service" : "ports_err_reserved";
  }
  static const std::array<std::pair<std::string_view, std::string_view>, 5> kKeys = {{
      {"port_range", "ports_err_range"},
      {"port_fixed", "ports_err_fixed"},
      {"invalid_port_key", "ports_err_invalid_key"},
      {"operation_running", "ports_err_operation_running"},
      {"protocol_ports_unavailable", "ports_unavailable"},
  }};
  for (const auto& [c, key] : kKeys) {
    if (c == *code) return std::string(key);
  }
  // A code outside the table has no message key, so the caller must be ready for none.
  return std::nullopt;
}

}  // namespace quelvo
