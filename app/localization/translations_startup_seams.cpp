/*
 * Hooks the loading of the English texts into start-up through the translationsInit seam.
 */
#include "localization/translations_startup_seams.h"

#include "localization/translations.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

Task<void> loadTranslations() {
  Translations::ensureLoaded();
  // Makes this a coroutine, so the plain call above can be handed over as a Task.
  co_return;
}

}  // namespace

void installTranslationsStartupSeams() {
  startupSeams().translationsInit.install(loadTranslations);
}

}  // namespace quelvo
