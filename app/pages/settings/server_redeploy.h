#pragma once
// The quick redeploy of the server settings page: the backend deploys the server's configuration
// again, the run polls the IP family until it is no longer being applied, refreshes the services
// and reconnects a tunnel on the service. A run outlives the page: it reads the page's origin and
// shows its progress through this shared block, which the page detaches from when it goes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"
#include "widgets/element.h"

namespace quelvo {

class SnackBarHostState;

inline constexpr int kRedeployPollLimit = 120;
inline constexpr auto kRedeployPollInterval = std::chrono::seconds(3);

enum class RedeployPhase { applying, finished, timedOut };

// The page while it is shown: its context for dialogs and notices, and its rebuild.
class RedeployPage {
 public:
  virtual ~RedeployPage() = default;
  virtual BuildContext& redeployContext() = 0;
  virtual SnackBarHostState* redeploySnackBars() = 0;  // the page's notices at the bottom
  virtual void redeployChanged(const std::function<void()>& change) = 0;  // setState
};

class ServerRedeploy : public std::enable_shared_from_this<ServerRedeploy> {
 public:
  struct Origin {
    AccountRequestScope scope;
    ActiveServicePtr service;  // the very object the page was opened with
    OwnerTest isCurrent;       // the opener's check; none counts as current
    int pollLimit = kRedeployPollLimit;
    std::chrono::milliseconds pollInterval = kRedeployPollInterval;
  };
  // The origin is set here, once.
  ServerRedeploy(Origin origin, RedeployPage* page);

  // The page was rebuilt with this service object.
  void pageServiceChanged(ActiveServicePtr service) { pageService_ = std::move(service); }
  void detachPage() { page_ = nullptr; }

  bool _canRedeploy() const { return !pageService_->isSharedVpn(); }
  bool _redeployOriginCurrent() const;
  Task<void> _confirmAndRedeploy();

  bool redeploying() const { return _redeploying; }
  const std::optional<std::string>& error() const { return _redeployError; }
  const std::optional<RedeployPhase>& phase() const { return _redeployPhase; }
  int64_t generation() const { return _redeployGeneration; }

 private:
  Task<void> _performConfirmAndRedeploy();
  Task<bool> _showQuickRedeployDialog();
  Task<bool> _awaitRedeployFinished(AccountRequestScope scope, std::function<bool()> fullCheck,
                                    std::string serviceId);
  bool owns(int64_t run) const { return _redeployOriginCurrent() && _redeployGeneration == run; }
  void change(const std::function<void()>& fn);
  void notify(const std::string& key, const char* reason, const char* severity, int64_t run,
              std::optional<std::string> serviceId);

  const AccountRequestScope _redeployScope;
  const ActiveServicePtr _redeployService;
  const std::string _redeployServiceId;
  const OwnerTest isCurrent_;
  const int pollLimit_;
  const std::chrono::milliseconds pollInterval_;
  ActiveServicePtr pageService_;
  RedeployPage* page_;
  int64_t _redeployGeneration = 0;
  bool _redeploying = false;
  std::optional<std::string> _redeployError;
  std::optional<RedeployPhase> _redeployPhase;
};

// The redeploy button (a loading ring while a run is busy) and the status line of a phase.
Widget QuickRedeployButton(bool redeploying, std::function<void()> onPressed);
Widget QuickRedeployStatus(RedeployPhase phase);

}  // namespace quelvo
