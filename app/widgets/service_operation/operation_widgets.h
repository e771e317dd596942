#pragma once
// What is happening to a busy service at one moment (a running operation or its provisioning),
// and the texts every view of it shares: the home card, the row notice under a service and the
// panel of its server settings page. Nothing is stored: each build recomputes from the record and
// the clock.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "widgets/element.h"

namespace quelvo {

// Without an expected duration a running operation counts as overdue after this long.
inline constexpr auto kOperationOverdueWithoutEstimate = std::chrono::seconds(3600);
inline constexpr int kOperationOverdueFactor = 3;

struct VpnActivity {
  ServiceOperationKind kind = ServiceOperationKind::other;
  Duration expected{0};  // zero: none expected
  std::optional<Duration> elapsed;
  bool overdue = false;
  bool provisioning = false;
  std::optional<ServiceOperation> operation;

  bool late() const;
  // Whole minutes left, at least 1; none without an estimate, an elapsed time or time left.
  std::optional<std::chrono::minutes> remaining() const;

  static std::optional<VpnActivity> of(const ActiveService& service, bool hasConfiguredProtocol,
                                       WallTime now);
};

// VpnActivity::of with the service's configured protocols and the scheduler's wall clock.
std::optional<VpnActivity> vpnActivityOf(const ActiveService& service);
// The same for the service a view shows; none without a service.
std::optional<VpnActivity> vpnActivityOfShown(const ActiveServicePtr& service);

// The home card key of a busy service: "setup:<id>" while it is provisioning, else
// "op:<id>:<wire name>"; none when it is not busy.
std::optional<std::string> operationCardKey(const ActiveService& service);

std::string titleKey(const VpnActivity& activity);
std::string detailKey(const VpnActivity& activity);
// The translated remaining or elapsed time, or none.
std::optional<std::string> timingLine(const VpnActivity& activity);

// Same service, operation kind and start, same provisioning start, and a provisioning record on
// both or neither.
bool sameOperationEpisode(const ActiveService& earlier, const ActiveService& later);

struct LateNoticeArgs {
  int episode = 0;
  std::function<bool()> mounted;
  std::optional<std::string> owner;
  std::string presentation;
  std::optional<int64_t> revision;
  std::string screen;
};
// The child itself unless the activity is late; else the child reported once per identity
// (revision, episode), and only while the revision and owner it was loaded under are current.
Widget lateOperationNotice(const VpnActivity& activity, Widget child, LateNoticeArgs args);

// The assistant with the provisioning support message of this service and its wait so far.
void askSupport(const ActiveService& service, const VpnActivity& activity);

// The accent of a busy service: orange once late, else blue.
Color operationAccent(const VpnActivity& activity);

}  // namespace quelvo
