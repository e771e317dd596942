#pragma once
// What the company backend says about the signed-in user: organizations, pending invitations,
// work VPN grants and administrator replies. Loaded together, refreshed in the background every
// 300 s while the app is in front and the user has a company, dropped on every account change,
// hidden where the server has no company backend.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "channels/app_lifecycle.h"
#include "foundation/notifier.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/speed_limit.h"
#include "services/my_api/business_api.h"
#include "widgets/notice_origin.h"

namespace quelvo {

inline constexpr auto kBusinessRefreshInterval = std::chrono::seconds(300);
inline constexpr auto kBusinessResumeWithCompany = std::chrono::seconds(300);
inline constexpr auto kBusinessResumeWithoutCompany = std::chrono::seconds(21600);

class BusinessState : public ChangeNotifier {
 public:
  static BusinessState& instance();
  // A fresh instance following the current MyAPI and ApiBackoff instances; hooks back to default.
  static void resetForTest();

  std::vector<nlohmann::json> organizations;
  std::vector<nlohmann::json> invitations;
  std::vector<nlohmann::json> grants;
  std::vector<nlohmann::json> notifications;
  bool loaded = false;
  bool unsupported = false;
  bool available = false;
  int64_t unsupportedReportedRevision = -1;
  bool loading = false;
  std::optional<std::string> error;
  std::optional<NoticeOrigin> errorOrigin;
  int64_t loadSerial = 0;
  int64_t errorSerial = 0;
  std::optional<Task<void>> inFlight;
  bool started = false;
  std::optional<WallTime> lastLoadedAt;
  std::set<std::string> askedServiceIds;

  // Replaceable: the current time, and the life-cycle state (none when the toolkit is not running).
  static std::function<WallTime()> clock;
  static std::function<std::optional<AppLifecycleState>()> lifecycle;

  void start();
  void stop();
  Task<void> refresh();
  Task<void> refreshAfterChange();
  void resumed();
  static bool resumeReads(bool hasCompany, std::optional<WallTime> lastLoadedAt, WallTime now);
  void corporateServicesSeen(const std::vector<std::string>& serviceIds);

  bool hasCompany() const;
  bool entryVisible() const;
  int unreadReplies() const;
  bool timerRunning() const { return timerSet_; }
  std::optional<std::string> organizationForService(const std::string& serviceId) const;
  std::optional<std::string> companyForService(const std::string& serviceId) const;
  std::optional<SpeedLimitValue> speedLimitForService(const std::string& serviceId) const;
  static std::optional<SpeedLimitValue> speedLimitOfGrant(const nlohmann::json& grant);
  // PATCH {"read": true}, then a load that began after it; a failure is given back.
  Task<BusinessReply> markReplyRead(std::string notificationId);

  BusinessState();
  ~BusinessState() override;

 private:
  Task<void> _load();
  void _onAccountChanged();
  void _onBackoffReset();
  void _backgroundRefresh();
  void _deferredRefresh();
  bool _inFront() const;
  bool _readsInBackground() const;
  const nlohmann::json* _grantFor(const std::string& serviceId) const;

  TimerHandle timer_;
  bool timerSet_ = false;
  Subscription revisionSub_;
  Subscription backoffSub_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quelvo
