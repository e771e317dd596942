#pragma once
// Choosing the interface language: the translations of the new language are used at once, every
// view is built again in it (keeping states and routes), and the choice is kept in the
// preferences under "locale" for the next start.
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kLocalePreference = "locale";

// Told after each change of the interface language (the translation scope rebuilds the views).
const ChangeNotifier& interfaceLanguageChanges();

// Adopts one of the app's languages by its code; nothing happens for the current language or a
// code outside the app's languages. Answers whether the language changed. A failed preference
// write is logged and the language still changes for this run.
Task<bool> changeInterfaceLanguage(std::string code);

// The language kept in the preferences, adopted at start when it is one of the app's languages
// ("in" reads "id"); any other value is ignored.
Task<void> adoptStoredInterfaceLanguage();

}  // namespace quelvo
