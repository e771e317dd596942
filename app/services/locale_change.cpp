/*
 * Switches the interface language and restores the stored choice. A change takes effect in memory
 * first, then listeners are told, and then it is written to preferences;
 * adoptStoredInterfaceLanguage() reads the same key and tells no listeners.
 */
#include "services/locale_change.h"

#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "localization/app_languages.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

constexpr Logger kLocaleChangeLog("Translations");

ChangeNotifier& changes() {
  static ChangeNotifier notifier;
  return notifier;
}

}  // namespace

const ChangeNotifier& interfaceLanguageChanges() { return changes(); }

Task<bool> changeInterfaceLanguage(std::string code) {
  const LocaleTag tag = LocaleTag::parse(code);
  // False means that nothing changed: the language is unknown or already in use. True means that
  // the switch happened, even when storing it failed.
  if (!findAppLanguage(tag.languageCode) || tag.languageCode == Translations::language())
    co_return false;
  Translations::setLocale(LocaleTag{tag.languageCode, "", ""});
  // Comes after setLocale(), so that a listener that reads Translations sees the new language.
  changes().notifyListeners();
  bool written = false;
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> writing = prefs->setString(kLocalePreference, tag.languageCode);
    written = co_await writing;
  } catch (...) {
    rethrowIfCancelled();
    kLocaleChangeLog.warn("locale not stored: {}", describeCurrentException().logLine());
    co_return true;
  }
  if (!written) kLocaleChangeLog.warn("locale not stored: the preferences did not reach the disk");
  co_return true;
}

Task<void> adoptStoredInterfaceLanguage() {
  std::optional<std::string> stored;
  try {
    Prefs* prefs = co_await Prefs::instance();
    stored = prefs->getString(kLocalePreference);
  } catch (...) {
    rethrowIfCancelled();
    kLocaleChangeLog.warn("stored locale not read: {}", describeCurrentException().logLine());
  }
  // Without a stored value, or with one that names no application language, the current locale
  // stays.
  if (!stored) co_return;
  const LocaleTag tag = LocaleTag::parse(*stored);
  if (findAppLanguage(tag.languageCode))
    Translations::setLocale(LocaleTag{tag.languageCode, "", ""});
}

}  // namespace quelvo
