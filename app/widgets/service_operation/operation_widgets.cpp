/*
 * Turns a service record and a moment into one snapshot of what the service is busy with, then
 * derives card keys, titles, timing lines, colour and the late notice from it. VpnActivity::of
 * makes the choice: provisioning wins as long as no protocol is configured, else the recorded
 * operation counts, else there is no activity. The text helpers read the snapshot and not the
 * clock, so texts built from one snapshot agree with each other. The late notice alone looks at
 * the account again, through a callback that runs after the build.
 */
#include "widgets/service_operation/operation_widgets.h"

#include "localization/translations.h"
#include "services/assistant_draft.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "widgets/notice_impression.h"
#include "widgets/signal_colors.h"
#include "widgets/vpn_provisioning_notice/vpn_provisioning_notice.h"

namespace quelvo {
namespace {

Duration operationWholeMs(std::chrono::system_clock::duration d) {
  return std::chrono::duration_cast<Duration>(d);
}

}  // namespace

// Late starts earlier than overdue for an operation with an estimate: with 10 minutes expected it
// is late from minute 10, while the overdue flag is set from minute 30. Without an estimate or an
// elapsed time the flag alone decides.
bool VpnActivity::late() const {
  if (overdue) return true;
  return expected > Duration::zero() && elapsed && *elapsed >= expected;
}

std::optional<std::chrono::minutes> VpnActivity::remaining() const {
  if (expected <= Duration::zero() || !elapsed || *elapsed >= expected) return std::nullopt;
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(expected - *elapsed).count();
  // Rounds up, so 61 seconds left read as 2 minutes and 60 as 1.
  const int64_t minutes = (seconds + 59) / 60;
  // Less than a second left truncates to 0 seconds and so to 0 minutes; the lower bound keeps the
  // text from promising zero time.
  return std::chrono::minutes(std::max<int64_t>(1, minutes));
}

std::optional<VpnActivity> VpnActivity::of(const ActiveService& service, bool hasConfiguredProtocol,
                                           WallTime now) {
  // Once a protocol is configured, a provisioning record still on the service is ignored and the
  // operation below decides.
  if (!hasConfiguredProtocol && service.provisioning) {
    const ServiceProvisioning& p = *service.provisioning;
    VpnActivity a;
    // Of the recorded kinds only a reinstall is kept, because it has its own provisioning title; a
    // restart, for example, becomes other here.
    a.kind = service.operation && service.operation->kind == ServiceOperationKind::reinstall
                 ? ServiceOperationKind::reinstall
                 : ServiceOperationKind::other;
    a.expected = std::chrono::duration_cast<Duration>(p.eta);
    if (const auto e = p.elapsedAt(now)) a.elapsed = std::chrono::duration_cast<Duration>(*e);
    // The provisioning record judges its own overdue state; the factor and the fallback hour below
    // apply to operations.
    a.overdue = p.isOverdueAt(now);
    a.provisioning = true;
    a.operation = service.operation;
    return a;
  }
  if (!service.operation) return std::nullopt;
  const ServiceOperation& op = *service.operation;
  VpnActivity a;
  a.kind = op.kind;
  a.operation = op;
  a.expected = std::chrono::duration_cast<Duration>(expectedDuration(op.kind));
  // Without a start, the kind and estimate are still known, but there is no elapsed time and no
  // overdue state, so timingLine gives none.
  if (!op.since) return a;
  const Duration raw = operationWholeMs(now - *op.since);
  // A start in the future (a skewed clock) gives no elapsed time and is never overdue.
  if (raw >= Duration::zero()) a.elapsed = raw;
  // Three times the estimate, so 5 minutes expected means overdue from minute 15. A zero estimate
  // needs its own threshold, since three times zero would make the operation overdue from its
  // first moment.
  const Duration threshold = a.expected == Duration::zero()
                                 ? Duration(kOperationOverdueWithoutEstimate)
                                 : a.expected * kOperationOverdueFactor;
  a.overdue = raw >= threshold;
  return a;
}

std::optional<VpnActivity> vpnActivityOf(const ActiveService& service) {
  return VpnActivity::of(service, VPNProtocolFactory::hasAnyConfiguredProtocol(service),
                         scheduler().wallNow());
}

std::optional<VpnActivity> vpnActivityOfShown(const ActiveServicePtr& service) {
  if (!service) return std::nullopt;
  return vpnActivityOf(*service);
}

std::optional<std::string> operationCardKey(const ActiveService& service) {
  const auto activity = vpnActivityOf(service);
  if (!activity) return std::nullopt;
  // Tested before the operation because a provisioning snapshot may carry one too; a reinstall
  // being set up gets the setup key.
  if (activity->provisioning) return "setup:" + service.id;
  if (!activity->operation) return std::nullopt;
  return "op:" + service.id + ":" + std::string(wireName(activity->operation->kind));
}

std::string titleKey(const VpnActivity& activity) {
  if (activity.provisioning) {
    return activity.kind == ServiceOperationKind::reinstall ? "op_title_reinstall"
                                                            : "op_title_provisioning";
  }
  switch (activity.kind) {
    case ServiceOperationKind::restart:
      return "op_title_restart";
    case ServiceOperationKind::redeploy:
      return "op_title_redeploy";
    case ServiceOperationKind::reinstall:
      return "op_title_reinstall";
    case ServiceOperationKind::changeLocation:
      return "op_title_change_location";
    case ServiceOperationKind::changeIp:
      return "op_title_change_ip";
    case ServiceOperationKind::other:
      break;
  }
  return "op_title_other";
}

std::string detailKey(const VpnActivity& activity) {
  if (activity.provisioning) return "op_provisioning_detail";
  if (activity.operation) return activity.operation->messageKey();
  return ServiceOperation{.kind = activity.kind}.messageKey();
}

// The order matters: time left comes first, then lateness, then plain elapsed time when nothing is
// expected. Without an estimate, an operation shows its elapsed time for the first hour and the
// late text after that.
std::optional<std::string> timingLine(const VpnActivity& activity) {
  if (const auto left = activity.remaining()) {
    return trArgs("op_remaining", {formatProvisioningWait(Duration(*left))});
  }
  if (activity.elapsed && activity.late()) {
    // The provisioning text is used when there was an estimate to exceed; provisioning that is
    // overdue without one gets the general late text.
    const bool provisioningLate = activity.provisioning && activity.expected > Duration::zero();
    return trArgs(provisioningLate ? "op_provisioning_late" : "op_late",
                  {formatProvisioningWait(*activity.elapsed)});
  }
  if (activity.elapsed && activity.expected == Duration::zero()) {
    return tr("vpn_provisioning_elapsed", {{"time", formatProvisioningWait(*activity.elapsed)}});
  }
  return std::nullopt;
}

// The start is part of the comparison, so a second restart of the same service counts as a new
// episode although its kind is the same.
bool sameOperationEpisode(const ActiveService& earlier, const ActiveService& later) {
  if (earlier.id != later.id) return false;
  const auto& a = earlier.operation;
  const auto& b = later.operation;
  if (a.has_value() != b.has_value()) return false;
  if (a && (a->kind != b->kind || a->since != b->since)) return false;
  if (earlier.provisioning.has_value() != later.provisioning.has_value()) return false;
  // Presence was compared just above, so when the earlier record exists the later one does too and
  // can be dereferenced.
  return !earlier.provisioning || earlier.provisioning->startedAt == later.provisioning->startedAt;
}

Widget lateOperationNotice(const VpnActivity& activity, Widget child, LateNoticeArgs args) {
  if (!activity.late()) return child;
  const std::string reason = activity.provisioning
                                 ? std::string("operation_provisioning_late")
                                 : "operation_" + std::string(wireName(activity.kind)) + "_late";
  // Revision 7 and episode 2 give "7:2"; without a revision it is "-:2".
  const std::string identity = (args.revision ? std::to_string(*args.revision) : std::string("-")) +
                               ":" + std::to_string(args.episode);
  auto mounted = std::move(args.mounted);
  auto owner = std::move(args.owner);
  const auto revision = args.revision;
  return NoticeImpression({.reason = reason,
                           .severity = "warning",
                           .presentation = std::move(args.presentation),
                           .screen = std::move(args.screen),
                           .identity = identity,
                           .stillCurrent = [mounted, owner, revision]() -> std::optional<bool> {
                             // An empty mounted callback counts as mounted, while a missing
                             // revision or owner makes the notice not current.
                             if (mounted && !mounted()) return false;
                             if (!revision || !owner || owner->empty()) return false;
                             // Both are read when the callback runs, so a change of account
                             // between build and report is noticed.
                             if (*revision != MyAPI::accountRevision().value()) return false;
                             return MyAPI::accountKey() == owner;
                           },
                           .child = std::move(child)});
}

void askSupport(const ActiveService& service, const VpnActivity& activity) {
  // With no elapsed time the message names the expected duration, which may be zero.
  const Duration wait = activity.elapsed.value_or(activity.expected);
  assistantDraftSeams().openWithDraft(
      tr("vpn_provisioning_support_message",
         {{"service", service.id}, {"wait", formatProvisioningWait(wait)}}));
}

Color operationAccent(const VpnActivity& activity) {
  // Uses late() and not the overdue flag, so the colour changes as soon as the estimate is used
  // up.
  return activity.late() ? signal_colors::overdue : signal_colors::onCourse;
}

}  // namespace quelvo
