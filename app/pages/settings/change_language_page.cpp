/*
 * Builds a button per interface language and applies a choice through a coroutine spawned by the
 * tap. The page keeps no state of its own: build reads the current locale from the context and
 * compares it with each language's code to place the mark.
 */
#include "pages/settings/change_language_page.h"

#include "localization/app_languages.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "services/locale_change.h"
#include "services/startup/startup_seams.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_asset.h"
#include "utils/my_navigator.h"
#include "widgets/back_title_bar.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/image_data.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

constexpr const char* kChosenMark = "assets/images/buttons/checkmark_fill.png";
constexpr const char* kUnchosenMark = "assets/images/buttons/tick.png";
constexpr double kButtonHeight = 55;

// Takes both codes by value because the coroutine runs on after the tap handler has returned.
// Reminders are refreshed only once the change has finished, so they are not rebuilt while it is
// still under way.
Task<void> choose(std::string current, std::string code) {
  Task<bool> changing = changeInterfaceLanguage(code);
  co_await changing;
  startupSeams().refreshReminders();
  // Tapping the language already in use still runs the steps above but sends no event: "de" to
  // "de" is silent, "en" to "de" is reported as "de".
  if (current != code) AppActionEvents::setting("language", code);
}

// Left out of the semantics tree, since the language name beside it already says the same.
Widget flag(const AppLanguage& language) {
  return ExcludeSemantics(ClipRounded(BorderRadius::circular(3),
                                      Image({.asset = flagAsset(std::string(language.countryCode)),
                                             .width = 24,
                                             .height = 18,
                                             .fit = BoxFit::cover})));
}

}  // namespace

Widget ChangeLanguagePage::build(BuildContext& context) const {
  // Brought to canonical form so that it can be compared directly with the codes in the language
  // list.
  const std::string current = canonicalLanguageCode(localeOf(context).locale);
  Widgets buttons;
  for (const AppLanguage& language : appLanguagesAlphabetical()) {
    const std::string code(language.code);
    buttons.push_back(TextByIconButton(
        {.key = Key("language_" + code),
         .text = std::string(language.nativeName),
         .onPressed = [current, code] { spawn(choose(current, code), "language choice"); },
         .height = kButtonHeight,
         .backgroundColor = Color::argb(0xFF111B2E),
         .borderColor = Color::argb(0xFF1F2C47),
         .width = kInfinity,  // the page's full width
         .icon = flag(language),
         .trailingAsset = appAsset(code == current ? kChosenMark : kUnchosenMark)}));
  }
  // The tap handler keeps this pointer after build returns, so the context must live as long as
  // the widgets built here.
  BuildContext* at = &context;
  Widget body = Column(
      {BackTitleBar(*at, tr("change_language"), Key("change-language-back")),
       Expanded(ScrollView(
           {.padding = EdgeInsets::symmetric(16, 16),
            .child = Column({BodyTitleText({.key = Key("change-language-title"),
                                            .text = tr("change_language")}),
                             SizedBox(0, 12),
                             Column(buttons, {.mainAxisSize = MainAxisSize::min, .spacing = 8})},
                            {.crossAxisAlignment = CrossAxisAlignment::center,
                             .mainAxisSize = MainAxisSize::min})}))},
      {.crossAxisAlignment = CrossAxisAlignment::stretch});
  // A tap outside the buttons drops the keyboard focus.
  return PrimaryBackground(
      GestureDetector({.onTap = [at] { at->root().focus().clear(); }, .child = body}),
      BgType::simple, Key("change-language-page"));
}

Widget MakeChangeLanguagePage() { return make<ChangeLanguagePage>(); }

}  // namespace quelvo
