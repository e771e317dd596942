#pragma once
// The service just ordered, for whom and when: the home screen selects it as soon as the services
// list holds it, for the next 72 hours, across restarts.
#include <chrono>
#include <optional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr auto kPurchasedServiceIntentLifetime = std::chrono::hours(72);
inline constexpr const char* kPurchasedServiceIntentKey = "purchased_service_intent.v1";

class PurchasedServiceIntent : public ChangeNotifier {
 public:
  using Time = std::chrono::system_clock::time_point;

  static PurchasedServiceIntent& instance();

  // A blank id is ignored; storage errors are too.
  Task<void> remember(std::string serviceId, std::string owner);
  // Reads the stored intent once per process; a value remembered in this run wins.
  Task<void> load();
  std::optional<std::string> pendingFor(const std::string& owner) const;
  // When the order was made (any owner), none without an intent.
  std::optional<Time> at() const { return at_; }
  // Forgets the intent, only when it is `serviceId` when one is given.
  Task<void> forget(std::optional<std::string> serviceId = std::nullopt);

  // "2026-12-19T08:00:00.123Z", with microseconds when they are not zero.
  static std::string formatAt(Time at);
  static void resetForTest();

 private:
  std::optional<std::string> serviceId_;
  std::string owner_;
  std::optional<Time> at_;
  bool loaded_ = false;
};

}  // namespace quelvo
