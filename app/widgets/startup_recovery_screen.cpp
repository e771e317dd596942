#include "widgets/startup_recovery_screen.h"

#include <algorithm>

#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/scroll.h"
#include "widgets/splash_screen.h"
#include "widgets/text.h"
#include "widgets/translation_scope.h"

namespace quelvo {

constexpr double kRecoveryLogoLimit = 128;
constexpr double kRecoveryContentWidth = 360;
constexpr uint32_t kRecoveryAccent = 0x4265E8;

double StartupRecoveryScreen::logoSizeFor(Size window) {
  return std::min(std::min(window.width, window.height) / 3, kRecoveryLogoLimit);
}

Widget StartupRecoveryScreen::build(BuildContext& context) const {
  if (hasTranslationScope(context)) return _content(context);
  // Above the application's own localisation: take the current language here.
  LocaleData locale = localeOf(context);
  locale.locale = Translations::language();
  return Provide(locale, Builder([this](BuildContext& c) { return _content(c); }));
}

Widget StartupRecoveryScreen::_content(BuildContext& context) const {
  const double side = logoSizeFor(mediaOf(context).size);
  TextStyle title{.family = std::string("Raleway"),
                  .size = 22.0,
                  .weight = FontWeight::bold,
                  .color = Colors::white};
  TextStyle body{.family = std::string("Raleway"), .size = 15.0, .color = Color::argb(0xCCFFFFFF)};
  Widgets column{
      Image({.asset = kLaunchLogoAsset, .width = side, .height = side, .fit = BoxFit::contain}),
      Text(tr("startup_stuck_title"),
           {.key = Key("startup-recovery-title"), .style = title, .align = TextAlign::center}),
      Text(tr("startup_stuck_body"),
           {.key = Key("startup-recovery-body"), .style = body, .align = TextAlign::center}),
      FilledButton({.key = Key("startup-recovery-continue"),
                    .label = tr("continue"),
                    .onPressed = actions.onContinue,
                    .background = Color::rgb(kRecoveryAccent),
                    .foreground = Colors::white,
                    .expand = true}),
      OutlinedButton({.key = Key("startup-recovery-retry"),
                      .label = tr("retry"),
                      .onPressed = actions.onRetry,
                      .foreground = Colors::white,
                      .expand = true}),
      TextButton({.key = Key("startup-recovery-support"),
                  .label = tr("vpn_provisioning_contact_support"),
                  .onPressed = actions.onSupport,
                  .foreground = Colors::white,
                  .expand = true}),
  };
  return Container(
      {.key = Key("startup-recovery"),
       .color = Color::rgb(kSplashBackground),
       .child = Stack({PositionedFill(Image({.asset = kSplashGradientAsset, .fit = BoxFit::cover})),
                       Center(ScrollView(
                           {.padding = EdgeInsets::all(24),
                            .child = Center(Container(
                                {.maxWidth = kRecoveryContentWidth,
                                 .child = Column(std::move(column),
                                                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 16})}))}))},
                      {.fit = StackFit::expand})});
}

Widget StartupRecovery(StartupRecoveryActions actions) {
  return make<StartupRecoveryScreen>(std::move(actions));
}

}  // namespace quelvo
