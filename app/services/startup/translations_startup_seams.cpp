#include "services/startup/translations_startup_seams.h"

#include "localization/translations.h"
#include "services/locale_change.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

// The texts, then the language chosen on an earlier run (the preferences are repaired by now).
Task<void> loadTranslations() {
  Translations::ensureLoaded();
  Task<void> adopting = adoptStoredInterfaceLanguage();
  co_await adopting;
}

}  // namespace

void installTranslationsStartupSeams() {
  startupSeams().translationsInit.install(loadTranslations);
}

}  // namespace quelvo
