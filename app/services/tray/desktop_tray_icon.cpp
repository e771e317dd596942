// The icon chain: every icon change, shown or taken down, runs on one serial chain.
#include <cstdlib>

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "platform/tray.h"
#include "quelvo_build_paths.h"
#include "services/tray/desktop_tray.h"
#include "services/tray/desktop_tray_internal.h"
#include "services/tray/tray_host_probe.h"

namespace quelvo {

using namespace tray_detail;

std::string tray_detail::iconPath(const std::string& state) {
  const char* env = std::getenv("QUELVO_ASSETS_DIR");
  std::string base = env && *env ? env : QUELVO_ASSETS_DIR;
  // The variable may name the translations folder itself.
  if (base.size() >= 5 && base.compare(base.size() - 5, 5, "/i18n") == 0)
    base.resize(base.size() - 5);
  return base + "/icons/tray/" + state + ".png";
}

// A named member step, not a callable: nothing the chain runs later can dangle.
Task<void> DesktopTray::serialised(Task<void> (DesktopTray::*step)()) {
  const Alive alive = lifetime_.token();
  auto previous = iconChain_;
  Completer<void> mine;
  iconChain_ = mine.future();
  try {
    co_await previous;
  } catch (...) {
    rethrowIfCancelled();
  }
  if (!alive) {  // the tray went away (a test's reset) while earlier steps ran
    mine.complete();
    co_return;
  }
  try {
    co_await (this->*step)();
  } catch (...) {
    mine.complete();
    throw;
  }
  mine.complete();
}

Task<bool> DesktopTray::hostAvailable() {
  try {
    if (tray_ && !tray_->isAvailable()) co_return false;
    if (!probe_) co_return false;
    co_return co_await probe_->hostRegistered();
  } catch (...) {
    rethrowIfCancelled();
    co_return false;
  }
}

Task<void> DesktopTray::syncIcon() { co_await serialised(&DesktopTray::syncIconStep); }

Task<void> DesktopTray::syncIconStep() {
  const Alive alive = lifetime_.token();
  const bool host = co_await hostAvailable();
  if (!alive) co_return;
  if (settings_.icon() && host && tray_) {
    if (!iconSet_) {
      co_await tray_->setIcon(iconPath(state_));
      if (!alive) co_return;
      iconSet_ = true;
      lastMenuKey_.clear();
    }
    iconVisible_ = true;
    notifyListeners();
    co_await buildMenu();
  } else {
    if (iconVisible_) showWindowQuietly();
    iconVisible_ = false;
    if (iconSet_ && tray_) {
      iconSet_ = false;
      co_await tray_->destroy();
      if (!alive) co_return;
    }
    notifyListeners();
  }
}

void DesktopTray::refreshStateIcon() {
  spawn(serialised(&DesktopTray::setStateIconStep), "tray state icon");
}

Task<void> DesktopTray::setStateIconStep() {
  if (settings_.icon() && iconVisible_ && iconSet_ && tray_)
    co_await tray_->setIcon(iconPath(state_));
}

Task<void> DesktopTray::destroyIconStep() {
  iconSet_ = false;
  iconVisible_ = false;
  co_await tray_->destroy();
}

}  // namespace quelvo
