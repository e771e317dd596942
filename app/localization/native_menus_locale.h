#pragma once
// Relabels the native menus (the tray menu) when the interface language changes. The view
// element placed around the application content forwards the locale of the nearest
// localization scope on every change of its dependencies; the first locale seen counts as a
// change, so an already initialised tray is relabelled once after start.

#include <functional>
#include <optional>

#include "localization/locale_tag.h"

namespace quelvo {

class NativeMenusLocale {
 public:
  void localeChanged(const std::optional<LocaleTag>& scopeLocale);

  // The tray installs its relabel once it is initialised (no hook: nothing to relabel). The
  // application-menu bridge of other desktops has nothing to do here.
  static void setTrayRelabel(std::function<void()> relabel);

 private:
  std::optional<LocaleTag> last_;
};

}  // namespace quelvo
