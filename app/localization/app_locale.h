#pragma once
// The process-wide record of the interface language. The root object hands it the locale of
// every build; code outside pages (notifications, tray texts) reads `code()` from it.

#include <functional>
#include <optional>
#include <string>

#include "localization/locale_tag.h"

namespace quelvo {

class AppLocale {
 public:
  // The current language code; before the first update, the language of the process's
  // default locale ("pt_BR" gives "pt").
  static std::string code();
  // Adopts the locale's language. Listeners run on a change, never on the first update of
  // the run; a listener that throws does not stop the ones after it.
  static void update(const LocaleTag& locale);
  // Listeners stay for the life of the process.
  static void addListener(std::function<void()> listener);

  // Tests only: forget the current code and every listener.
  static void resetForTest();
};

}  // namespace quelvo
