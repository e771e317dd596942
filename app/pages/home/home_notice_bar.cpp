/*
 * Keeps a single notice bar on home and takes it down by timer, by an explicit clear or when the
 * bar closes. Every bar gets its own serial number, and both the timer and the coroutine that
 * awaits the closing act only while their number is the current one. The timer handle sits in the
 * shared connect model.
 */
#include "pages/home/home_notice_bar.h"

#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/notice_impression.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"

namespace quelvo {

SnackBarHostState* HomeNoticeBar::host() {
  // The page state answers null while it is not mounted; there is then no bar to draw on.
  auto* context = static_cast<BuildContext*>(ctx_.buildContext());
  if (!context) return nullptr;
  return nearestSnackBars(*context);
}

void HomeNoticeBar::_showTunnelHealthNotice(std::string text,
                                            std::optional<SnackBarAction> action) {
  auto* bars = host();
  if (!bars) return;
  auto& c = ctx_.model().connect;
  c._tunnelNoticeTimer.cancel();
  bar_ = {};
  // If this wakes the old bar's watcher at once, it only resets what is already reset; if later,
  // its serial no longer matches.
  bars->removeCurrent();
  SnackBarOptions options;
  options.key = Key("home-tunnel-notice");
  options.content = NoticeImpression({.reason = "tunnel_health_warning",
                                      .severity = "warning",
                                      .presentation = "snackbar",
                                      .screen = "HomePage",
                                      .serviceId = ctx_.engine().activeServiceId(),
                                      .child = Text(text)});
  // Moved only now, since the child above copies from it.
  options.message = std::move(text);
  options.duration = std::chrono::duration_cast<Duration>(kTunnelNoticeLife);
  options.action = std::move(action);
  options.showCloseIcon = true;
  options.closeLabel = tr("close");
  bar_ = bars->show(std::move(options));
  const int64_t serial = ++serial_;
  spawn(watchClosed(this, ctx_.alive(), bar_, serial), "home notice closed");
  // A bar with an action goes at 12 s as well.
  c._tunnelNoticeTimer = scheduler().after(kTunnelNoticeLife, [this, alive = ctx_.alive(), serial] {
    if (alive && serial == serial_) _clearTunnelHealthSnackBar();
  });
}

Task<void> HomeNoticeBar::watchClosed(HomeNoticeBar* self, Alive alive, SnackBarController bar,
                                      int64_t serial) {
  const auto closing = bar.closed();
  co_await closing;
  // alive comes first: self may be gone after the wait.
  if (!alive || serial != self->serial_) co_return;
  self->bar_ = {};
  self->ctx_.model().connect._tunnelNoticeTimer.cancel();
}

void HomeNoticeBar::_clearTunnelHealthSnackBar() {
  ctx_.model().connect._tunnelNoticeTimer.cancel();
  // Retires the watcher and timer of the bar being closed.
  ++serial_;
  SnackBarController bar = std::exchange(bar_, {});
  if (bar.isOpen()) bar.close(SnackBarClosedReason::hide);
}

}  // namespace quelvo
