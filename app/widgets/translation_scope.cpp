/*
 * Applies the start language, then hands the current language and matching locale data to the
 * child. The state reads the language afresh on each build, and an interface language change
 * rebuilds first the scope and then the whole root. The mark it provides is also how
 * hasTranslationScope recognises a scope.
 */
#include "widgets/translation_scope.h"

#include "localization/app_languages.h"
#include "localization/translations.h"
#include "services/locale_change.h"
#include "widgets/inherited.h"
#include "widgets/root_view.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

class TranslationScopeState;

class TranslationScopeWidget : public StatefulOf<TranslationScopeWidget, TranslationScopeState> {
 public:
  TranslationScopeOptions o;
};

// Marks the scope for the views below it.
struct TranslationScopeMark {
  std::string language;
  bool operator==(const TranslationScopeMark&) const = default;
};

class TranslationScopeState : public State<TranslationScopeWidget> {
 public:
  void initState() override {
    // Set before the first build, which reads the language back from Translations, and before this
    // state starts listening for changes.
    if (widget().o.startLanguage)
      Translations::setLocale(LocaleTag::parse(*widget().o.startLanguage));
    // Texts are looked up while building, so a new language builds every view again.
    changes_ = interfaceLanguageChanges().addListener([this] {
      if (!mounted()) return;
      setState();
      context().root().rebuildAll();
    });
  }
  // The listener captures this state, so it must not outlive it.
  void dispose() override { changes_.reset(); }
  Widget build(BuildContext& context) override {
    const std::string language = Translations::language();
    LocaleData locale = localeOf(context);
    locale.locale = language;
    // Other languages keep the direction found above the scope.
    if (rightToLeftLanguage(language)) locale.direction = TextDirection::rtl;
    return Provide(TranslationScopeMark{language}, Provide(locale, widget().o.child));
  }

 private:
  Subscription changes_;
};
}  // namespace

Widget TranslationScope(TranslationScopeOptions options) {
  return widgetWithOptions<TranslationScopeWidget>(std::move(options));
}

bool hasTranslationScope(BuildContext& context) {
  // The mark's type is private to this file, so only a scope built here can match.
  return context.lookup<InheritedData<TranslationScopeMark>>() != nullptr;
}

}  // namespace quelvo
