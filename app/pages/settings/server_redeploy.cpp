/*
 * Runs a quick redeploy from the confirmation to the reconnect and draws its button and status. A
 * run takes a new generation number and an apply attempt, asks the user, sends the request, polls
 * until the server has applied it, invalidates the cache and reconnects. After these waits it
 * checks that it still owns both number and attempt, and otherwise stops quietly. The page is
 * optional once the run is under way: without it the work goes on and only the display is skipped.
 */
#include "pages/settings/server_redeploy.h"

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "pages/settings/server_operation_button.h"
#include "pages/settings/server_operation_seams.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"
#include "widgets/basic.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/notice_impression.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Logger kServerRedeployLog("REDEPLOY");
constexpr const char* kServerRedeployOffIcon = "images/buttons/server_settings/off.png";

// Ends the run's apply attempt once, however the run leaves, then releases the page's busy
// state while the run still owns it.
struct RunEnd {
  ApplyAttemptPtr attempt;
  std::function<void()> release;
  ~RunEnd() {
    if (attempt) attempt->finish();
    if (release) release();
  }
};

}  // namespace

// Members are initialised in the order of their declaration, so pageService_, which moves
// origin.service away, must be declared after the two members that read it.
ServerRedeploy::ServerRedeploy(Origin origin, RedeployPage* page)
    : _redeployScope(std::move(origin.scope)),
      _redeployService(origin.service),
      _redeployServiceId(origin.service ? origin.service->id : std::string()),
      isCurrent_(std::move(origin.isCurrent)),
      pollLimit_(origin.pollLimit),
      pollInterval_(origin.pollInterval),
      pageService_(std::move(origin.service)),
      page_(page) {}

bool ServerRedeploy::_redeployOriginCurrent() const {
  if (!_redeployScope.isCurrentNativeSession()) return false;
  // Compares the pointers, so another object with the same id already counts as a different
  // origin.
  if (!pageService_ || pageService_ != _redeployService) return false;
  if (pageService_->id != _redeployServiceId) return false;
  // A missing test or one without a verdict counts as current; only an explicit false ends it.
  return !isCurrent_ || isCurrent_().value_or(true);
}

void ServerRedeploy::change(const std::function<void()>& fn) {
  // Without a page the state still changes, just with nobody to redraw.
  if (page_) {
    page_->redeployChanged(fn);
  } else {
    fn();
  }
}

Task<void> ServerRedeploy::_confirmAndRedeploy() {
  if (!_canRedeploy()) co_return;
  Task<void> running = _performConfirmAndRedeploy();
  co_await running;
}

Task<bool> ServerRedeploy::_showQuickRedeployDialog() {
  if (!page_) co_return false;
  Task<std::optional<bool>> asking = showAppConfirmDialog(
      page_->redeployContext(), tr("quick_redeploy_confirm_message"), "quick-redeploy-confirm",
      tr("quick_redeploy_confirm_button"), tr("quick_redeploy_confirm_title"));
  const std::optional<bool> answer = co_await asking;
  // A dismissed dialog gives an empty answer, which counts as no.
  co_return answer == true;
}

void ServerRedeploy::notify(const std::string& key, const char* reason, const char* severity,
                            int64_t run, std::optional<std::string> serviceId) {
  if (!page_) return;
  SnackBarHostState* bars = page_->redeploySnackBars();
  if (!bars) return;
  // The snack bar may outlast the run's owner, so it holds a weak pointer and reports itself
  // outdated once the owner is gone or the run is no longer the current one.
  std::weak_ptr<ServerRedeploy> weak = weak_from_this();
  bars->show({.key = Key(key),
              .content = NoticeImpression({.reason = reason,
                                           .severity = severity,
                                           .presentation = "snackbar",
                                           .serviceId = std::move(serviceId),
                                           .stillCurrent = [weak, run]() -> std::optional<bool> {
                                             auto self = weak.lock();
                                             return self && self->owns(run);
                                           },
                                           .child = Text(tr(key))})});
}

Task<void> ServerRedeploy::_performConfirmAndRedeploy() {
  // The run keeps this block alive: it may outlive the page.
  const std::shared_ptr<ServerRedeploy> self = shared_from_this();
  if (!page_ || !_redeployOriginCurrent() || _redeploying) co_return;
  // Scope and id are copied so that the whole run works on the origin it started with.
  const AccountRequestScope scope = _redeployScope;
  const std::string serviceId = _redeployServiceId;
  const int64_t run = ++_redeployGeneration;
  std::weak_ptr<ServerRedeploy> weak = self;
  // Weak, so that the attempt holding this test does not keep the block alive.
  const auto owner = [weak, run]() -> std::optional<bool> {
    auto s = weak.lock();
    return s && s->owns(run);
  };
  const ApplyAttemptPtr attempt = MyVPN::beginOwnedConfigurationApply(owner);
  // Read before the dialog, so the reconnect at the end is measured against the intent at the
  // start.
  const int64_t intentRevision = attempt->intentRevision;
  // Matters when the attempt loses its currency while the run still owns the page: the early
  // return would otherwise leave the spinner on. After a normal end the flag is already false and
  // nothing changes.
  RunEnd end{attempt, [self, run] {
               if (self->page_ && self->owns(run) && self->_redeploying)
                 self->change([&] { self->_redeploying = false; });
             }};
  const std::function<bool()> full = [self, run, attempt] {
    return self->owns(run) && attempt->isCurrent();
  };
  if (!full()) co_return;

  Task<bool> asking = _showQuickRedeployDialog();
  const bool confirmed = co_await asking;
  if (!confirmed || !page_ || !full()) co_return;
  // Busy begins only after the yes, so a refused dialog leaves the earlier error and phase in
  // place.
  change([&] {
    _redeploying = true;
    _redeployError.reset();
    _redeployPhase.reset();
  });

  const OwnerTest fullTest = [full]() -> std::optional<bool> { return full(); };
  Task<DataOrFailure<Nothing>> requesting =
      serverOperationSeams().redeployService(scope, fullTest, serviceId);
  const DataOrFailure<Nothing> result = co_await requesting;
  if (!full()) co_return;
  if (!result.isSuccess()) {
    if (page_) {
      change([&] {
        _redeploying = false;
        _redeployPhase.reset();
        _redeployError = result.message() ? result.message()->display() : tr("unexpected_error");
      });
    }
    co_return;
  }
  if (page_) {
    change([&] { _redeployPhase = RedeployPhase::applying; });
    notify("quick_redeploy_started_message", "snackbar_message", "info", run, std::nullopt);
  }

  Task<bool> waiting = _awaitRedeployFinished(scope, full, serviceId);
  const bool applied = co_await waiting;
  // A false from the wait can mean a timeout or a lost run; this check leaves only the timeout.
  if (!full()) co_return;

  // Done after a timeout as well, while the reconnect below needs an applied redeploy.
  Task<void> invalidating = ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation(
      serviceId, {.accountScope = scope, .isCurrent = fullTest});
  co_await invalidating;
  if (!full()) co_return;

  if (applied) {
    Task<bool> reconnecting =
        serverOperationSeams().reconnectAfterRedeploy(serviceId, attempt, intentRevision);
    const bool reconnected = co_await reconnecting;
    // The outcome of the reconnect is only logged; the phase depends on applied alone.
    kServerRedeployLog.debug("reconnect after redeploy of {}: {}", serviceId, reconnected);
    if (!full()) co_return;
  }

  if (page_) {
    change([&] {
      _redeploying = false;
      _redeployPhase = applied ? RedeployPhase::finished : RedeployPhase::timedOut;
    });
    if (applied) {
      notify("quick_redeploy_applied_message", "redeploy_applied", "info", run, serviceId);
    } else {
      notify("quick_redeploy_apply_timeout_message", "redeploy_timeout", "warning", run, serviceId);
    }
  }
}

Task<bool> ServerRedeploy::_awaitRedeployFinished(AccountRequestScope scope,
                                                  std::function<bool()> fullCheck,
                                                  std::string serviceId) {
  const OwnerTest test = [fullCheck]() -> std::optional<bool> { return fullCheck(); };
  // Sleeps before asking, so with a limit of 3 and an interval of 2 seconds it asks at most three
  // times and gives up after at least 6 seconds. A limit of 0 gives false without a request.
  for (int poll = 0; poll < pollLimit_; ++poll) {
    if (!fullCheck()) co_return false;
    co_await sleep(pollInterval_);
    if (!fullCheck()) co_return false;
    Task<DataOrFailure<IpFamilyPreference>> asking =
        serverOperationSeams().getIpFamily(serviceId, scope, test);
    const DataOrFailure<IpFamilyPreference> reply = co_await asking;
    if (!fullCheck()) co_return false;
    // A failed or empty reply is treated like "still applying": it uses up one poll and the loop
    // goes on.
    if (reply.isSuccess() && reply.value() && !reply.value()->ipFamilyApplying) co_return true;
  }
  co_return false;
}

Widget QuickRedeployButton(bool redeploying, std::function<void()> onPressed) {
  return ServerOperationButton({.key = "quick-redeploy-button",
                                .text = tr("quick_redeploy_button"),
                                .onPressed = std::move(onPressed),
                                .icon = kServerRedeployOffIcon,
                                .busy = redeploying,
                                .loadingKey = "quick-redeploy-loading"});
}

Widget QuickRedeployStatus(RedeployPhase phase) {
  // The applying text and colour are the default; a timeout changes the text alone and shares it
  // with the snack bar.
  const char* key = "quick_redeploy_applying_status";
  Color color = Color::argb(0xFF9AB0D6);
  if (phase == RedeployPhase::finished) {
    key = "quick_redeploy_applied_status";
    color = Color::argb(0xFF7FD1A3);
  } else if (phase == RedeployPhase::timedOut) {
    key = "quick_redeploy_apply_timeout_message";
  }
  return Text(tr(key), {.key = Key("quick-redeploy-status"),
                        .style = {.size = 14, .color = color, .height = 1.35},
                        .align = TextAlign::center});
}

}  // namespace quelvo
