/*
 * Turns backend words into status designs and connection states into phases, and keeps the design
 * that views listen to. A server word passes through parse and then into one process-wide
 * notifier, which is created on first use. The remaining functions are plain lookups on a design
 * or phase.
 */
#include "widgets/home/status/vpn_status_design.h"

#include <utility>

#include "models/lenient_text.h"
#include "models/wire_name_table.h"
#include "services/my_api/my_api.h"

namespace quelvo {
namespace {

// Several words may name one design. Entries are lower-case because the search compares them
// exactly with the normalised word. The gear entries have a hyphen, so the toString spelling
// "gearA" is not a key here and would parse to the fallback.
constexpr std::pair<std::string_view, VpnStatusDesign> kWords[] = {
    {"ring", VpnStatusDesign::ring},       {"a", VpnStatusDesign::ring},
    {"capsule", VpnStatusDesign::capsule}, {"b", VpnStatusDesign::capsule},
    {"accent", VpnStatusDesign::accent},   {"c", VpnStatusDesign::accent},
    {"halo", VpnStatusDesign::halo},       {"d", VpnStatusDesign::halo},
    {"arc", VpnStatusDesign::arc},         {"e", VpnStatusDesign::arc},
    {"header", VpnStatusDesign::header},   {"f", VpnStatusDesign::header},
    {"gear-a", VpnStatusDesign::gearA},    {"gear-b", VpnStatusDesign::gearB},
    {"gear-c", VpnStatusDesign::gearC},    {"jelly", VpnStatusDesign::jelly},
    {"g", VpnStatusDesign::jelly},         {"liquid", VpnStatusDesign::liquid},
    {"h", VpnStatusDesign::liquid},        {"globe", VpnStatusDesign::globe},
    {"i", VpnStatusDesign::globe},         {"current", VpnStatusDesign::current},
    {"classic", VpnStatusDesign::current}, {"before", VpnStatusDesign::current},
};

// Returns a reference to the pointer itself, so that design() can fill the slot in place.
ValueNotifier<VpnStatusDesign>*& designSlot() {
  static ValueNotifier<VpnStatusDesign>* slot = nullptr;
  return slot;
}

}  // namespace

std::string toString(VpnStatusDesign d) {
  // The names stand in the enum's order; a new member needs its name at the same position and a
  // larger count.
  static constexpr MemberNames<13> kNames{"ring",   "capsule", "accent", "halo",  "arc",
                                          "header", "gearA",   "gearB",  "gearC", "jelly",
                                          "liquid", "globe",   "current"};
  return memberText("VpnStatusDesign", kNames, d, "ring");
}

bool hidesConnectLabel(VpnStatusDesign d) {
  switch (d) {
    case VpnStatusDesign::ring:
    case VpnStatusDesign::capsule:
    case VpnStatusDesign::accent:
    case VpnStatusDesign::current:
      return false;
    // A design added to the enum hides the connect label unless it is listed above.
    default:
      return true;
  }
}

bool greenRingWhenOn(VpnStatusDesign d) {
  switch (d) {
    case VpnStatusDesign::ring:
    case VpnStatusDesign::halo:
    case VpnStatusDesign::jelly:
    case VpnStatusDesign::liquid:
    case VpnStatusDesign::globe:
      return true;
    default:
      return false;
  }
}

std::string toString(ConnectLabelPhase p) {
  static constexpr MemberNames<4> kNames{"off", "connecting", "on", "disconnecting"};
  return memberText("ConnectLabelPhase", kNames, p, "off");
}

ConnectLabelPhase phaseFor(ConnectState s) {
  switch (s) {
    case ConnectState::connect:
      return ConnectLabelPhase::on;
    case ConnectState::connecting:
      return ConnectLabelPhase::connecting;
    case ConnectState::disconnecting:
      return ConnectLabelPhase::disconnecting;
    // Leaves the switch for the shared return, which also covers a value outside the enum.
    case ConnectState::disconnect:
      break;
  }
  return ConnectLabelPhase::off;
}

Color phaseColor(ConnectLabelPhase p) {
  if (p == ConnectLabelPhase::on) return status_colors::on;
  if (p == ConnectLabelPhase::off) return status_colors::off;
  return status_colors::busy;
}

VpnStatusDesign VpnStatusDesignFlag::parse(std::string_view word) {
  const std::string w = normalisedName(word);
  for (const auto& [name, design] : kWords)
    if (name == w) return design;
  return VpnStatusDesign::gearC;
}

void VpnStatusDesignFlag::applyServerDesign(std::string_view word) {
  // This test must come before parse, which maps a blank word to gearC and would so replace the
  // current design.
  if (trimText(word).empty()) return;
  design().setValue(parse(word));
}

ValueNotifier<VpnStatusDesign>& VpnStatusDesignFlag::design() {
  // The reference matters: a plain pointer copy would leave the slot null, and each call would
  // make another notifier.
  auto*& slot = designSlot();
  // Left alive at exit: views may still hold subscriptions on it.
  if (!slot) slot = new ValueNotifier<VpnStatusDesign>(parse(""));
  return *slot;
}

// Sets the value on the existing notifier instead of replacing it, so current subscriptions stay
// attached.
void VpnStatusDesignFlag::resetForTest() { design().setValue(VpnStatusDesign::gearC); }

}  // namespace quelvo
