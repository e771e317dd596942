#pragma once
// Hands the account's tokens to the daemon ("auth.login") and withdraws them ("auth.logout"), one
// hand-over at a time in the order asked, dropping those whose account state moved on.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/task.h"

namespace quelvo {

class DaemonSession {
 public:
  // Sends a method with its parameters; answers whether the daemon accepted it.
  using Send = std::function<Task<bool>(std::string method, nlohmann::ordered_json params)>;

  explicit DaemonSession(Send send);
  // A session whose send function goes through DaemonClient::call with the default time-out.
  static std::unique_ptr<DaemonSession> overDaemonClient();

  // True when the daemon accepted and the account state is still current afterwards.
  Task<bool> update(std::optional<std::string> accessToken, std::optional<std::string> refreshToken,
                    std::function<bool()> isCurrent, bool renewal = false);

  // True while a hand-over is queued or running.
  bool busy() const;

 private:
  struct Chain;
  std::shared_ptr<Chain> chain_;
};

}  // namespace quelvo
