/*
 * Builds the ready-made failure results of an engine start and turns results and reasons into
 * text, a hash and the coarser outcome for diagnostics. The reason drives the mapping, while the
 * message only adds detail to the text and the hash.
 */
#include "services/my_vpn/connect_result.h"

#include <functional>

#include "models/wire_name_table.h"

namespace quelvo {

namespace {

// Both tables follow the declaration order of their enums; a new member needs its name at the same
// position and a larger size.
constexpr MemberNames<6> kReasonNames{"success", "invalidConfig", "platformRejected",
                                      "timeout", "superseded",    "unknown"};
constexpr MemberNames<3> kOutcomeNames{"started", "timedOut", "errored"};

}  // namespace

ConnectResult ConnectResult::emptyConfig() {
  return ConnectResult(ConnectResultReason::invalidConfig, "empty config");
}

ConnectResult ConnectResult::sessionRequired() {
  return ConnectResult(ConnectResultReason::platformRejected,
                       std::string(kLinuxDaemonSessionRequired) +
                           ": the VPN service could not accept this account session");
}

ConnectResult ConnectResult::noPortCandidate() {
  return ConnectResult(ConnectResultReason::timeout, "no port candidate");
}

std::size_t ConnectResult::hash() const {
  const std::size_t h = std::hash<int>()(static_cast<int>(reason_));
  // A missing message takes a fixed constant in place of a string hash, so equal results without a
  // message still hash alike.
  const std::size_t m = message_ ? std::hash<std::string>()(*message_) : 0x9e3779b9u;
  return h ^ (m + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

std::string ConnectResult::toString() const {
  std::string out = "ConnectResult(" + reasonName(reason_);
  if (message_) out += ": " + *message_;
  return out + ")";
}

std::string reasonName(ConnectResultReason reason) {
  return std::string(memberName(kReasonNames, reason, "unknown"));
}

std::string toString(ConnectResultReason reason) {
  return "ConnectResultReason." + reasonName(reason);
}

std::string toString(VpnBridgeOutcome outcome) {
  return memberText("VpnBridgeOutcome", kOutcomeNames, outcome, "errored");
}

// Reasons other than success and timeout, superseded included, count as errored. noPortCandidate
// carries the timeout reason, so it is reported as timedOut.
VpnBridgeOutcome bridgeOutcomeOf(ConnectResultReason reason) {
  if (reason == ConnectResultReason::success) return VpnBridgeOutcome::started;
  if (reason == ConnectResultReason::timeout) return VpnBridgeOutcome::timedOut;
  return VpnBridgeOutcome::errored;
}

}  // namespace quelvo
