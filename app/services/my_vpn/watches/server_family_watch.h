#pragma once
// Follows a service whose address family (IPv6 added or removed) changed on the backend: a change
// seen in two services lists in a row has the tunnel reconnected once.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"

namespace quelvo {

class ServerFamilyWatch : public std::enable_shared_from_this<ServerFamilyWatch> {
 public:
  using ChangeAction = std::function<Task<bool>(std::string serviceId)>;
  explicit ServerFamilyWatch(ChangeAction change) : change_(std::move(change)) {}

  // "ipv6" when the service has an IPv6 address, else "ipv4-only".
  static std::string familyOf(const ActiveService& service);

  void noteConnected(const ActiveService& service);
  Task<void> observe(std::optional<std::string> activeServiceId, ActiveServiceList services);

  const std::optional<std::string>& family() const { return family_; }
  const std::optional<std::string>& pendingFamily() const { return pendingFamily_; }

 private:
  ChangeAction change_;
  std::optional<std::string> serviceId_;
  std::optional<std::string> family_;
  std::optional<std::string> pendingFamily_;
  bool busy_ = false;
};

}  // namespace quelvo
