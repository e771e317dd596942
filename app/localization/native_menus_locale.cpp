/*
 * Runs the tray's hook when a known locale differs from the last one seen; the hook is shared by
 * all instances, the last locale is not.
 */
#include "localization/native_menus_locale.h"

namespace quelvo {
namespace {

std::function<void()>& trayRelabel() {
  static std::function<void()> relabel;
  return relabel;
}

}  // namespace

void NativeMenusLocale::setTrayRelabel(std::function<void()> relabel) {
  trayRelabel() = std::move(relabel);
}

void NativeMenusLocale::localeChanged(const std::optional<LocaleTag>& scopeLocale) {
  if (!scopeLocale) return;
  if (last_ && *last_ == *scopeLocale) return;
  // Recorded even when no hook is set, so a hook installed later waits for the next change.
  last_ = scopeLocale;
  if (auto& relabel = trayRelabel()) relabel();
}

}  // namespace quelvo
