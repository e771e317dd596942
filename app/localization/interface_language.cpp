/*
 * Asks Translations for its language on each call, so a change shows at once.
 */
#include "localization/interface_language.h"

#include "localization/locale_tag.h"
#include "localization/translations.h"

namespace quelvo {

std::string interfaceLanguageCode() { return canonicalLanguageCode(Translations::language()); }

}  // namespace quelvo
