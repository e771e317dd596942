#include "pages/placeholder_home_page.h"

#include <nlohmann/json.hpp>

#include "features/business/business_state.h"
#include "localization/translations.h"
#include "pages/business/business_notices.h"
#include "pages/business/business_page.h"
#include "pages/login_page.h"
#include "pages/settings/settings_seams.h"
#include "pages/settings_page.h"
#include "pages/signup_page.h"
#include "services/my_api/my_api.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/controls.h"
#include "widgets/splash_screen.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// The e-mail claim of the token in memory.
std::string signedInEmail() {
  const nlohmann::json claims = MyAPI::_savedClaims(MyAPI::_accessToken());
  const auto it = claims.find("email");
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

class PlaceholderHomeState : public State<PlaceholderHomePage> {
 public:
  void initState() override {
    // Signing in or out elsewhere shows or hides the logout.
    revisionSub_ = MyAPI::accountRevision().addListener([this] { _accountChanged(); });
    signedIn_ = MyAPI::auth();
    if (signedIn_) BusinessState::instance().start();
    if (!signedIn_) _openLoginAfterFrame();
  }
  void dispose() override { revisionSub_.reset(); }

  Widget build(BuildContext& context) override {
    TextStyle name{.family = std::string("Raleway"),
                   .size = 26.0,
                   .weight = FontWeight::bold,
                   .color = Colors::white};
    TextStyle note{
        .family = std::string("Raleway"), .size = 15.0, .color = Color::argb(0xB3FFFFFF)};
    std::vector<Widget> children = {
        Image({.asset = kLaunchLogoAsset, .width = 96, .height = 96}),
        Text(tr("home_placeholder_title"), {.style = name, .align = TextAlign::center}),
        Text(tr("home_placeholder_body"), {.style = note, .align = TextAlign::center})};
    if (MyAPI::auth()) {
      children.push_back(
          Text(signedInEmail(), {.key = Key("placeholder-home-email"), .style = note}));
      children.push_back(PrimaryTextButton({.key = Key("placeholder-home-settings"),
                                            .text = tr("settings"),
                                            .onPressed = [this] { _openSettings(); }}));
      // The company strip and replies live here until the home screen places them.
      BuildContext* at = &context;
      children.push_back(SecondaryTextButton(
          {.key = Key("placeholder-home-accounts"),
           .text = tr("accounts_title"),
           .onPressed = [at] {
             spawn(MyNavigator::pushToRightRaw(*at, kBusinessPageRoute, MakeBusinessPage()),
                   "accounts page");
           }}));
      children.push_back(
          Container({.maxWidth = 420.0, .child = MakeBusinessInvitationStrip(true)}));
      children.push_back(Container({.maxWidth = 420.0, .child = MakeBusinessReplyNotices()}));
    } else {
      BuildContext* at = &context;
      children.push_back(PrimaryTextButton({.key = Key("placeholder-home-login"),
                                            .text = tr("login"),
                                            .onPressed = [this] { _openLogin(); }}));
      children.push_back(SecondaryTextButton(
          {.key = Key("placeholder-home-signup"), .text = tr("sign_up"), .onPressed = [at] {
             spawn(MyNavigator::pushToRightRaw(*at, kSignUpPageRoute,
                                               MakeSignupPage(std::nullopt, true)),
                   "sign-up page");
           }}));
    }
    return Container({.key = Key("placeholder-home"),
                      .color = Color::rgb(kSplashBackground),
                      .child = Center(Column(std::move(children),
                                             {.mainAxisAlignment = MainAxisAlignment::center,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 16}))});
  }

 private:
  // Signed out from the start, or again after having been signed in: the login page, once.
  void _accountChanged() {
    const bool now = MyAPI::auth();
    const bool turnedOut = signedIn_ && !now;
    setState([this, now] { signedIn_ = now; });
    if (now) BusinessState::instance().start();
    if (turnedOut) _openLoginAfterFrame();
  }

  void _openLoginAfterFrame() {
    // Not over a page the user is on (the settings hub stays on its signed-out view).
    addPostFrameCallback([this, alive = alive()] {
      if (!alive || !mounted() || MyAPI::auth()) return;
      Route* route = routeOf(context());
      if (!route || route->isCurrent()) _openLogin();
    });
  }

  void _openLogin() {
    spawn(MyNavigator::pushToRightRaw(context(), kLoginPageRoute, MakeLoginPage()), "login page");
  }

  void _openSettings() {
    // Nothing of the home depends on the account yet, so a logout leaves nothing to clear.
    spawn(MyNavigator::pushToRightRaw(context(), kSettingsPageRoute, MakeSettingsPage([] {})),
          "settings page");
  }

  Subscription revisionSub_;
  bool signedIn_ = false;
};

}  // namespace

std::unique_ptr<StateBase> PlaceholderHomePage::createState() const {
  return std::make_unique<PlaceholderHomeState>();
}

Widget PlaceholderHome() { return make<PlaceholderHomePage>(); }

namespace {
class PlaceholderLink : public StatelessWidget {
 public:
  explicit PlaceholderLink(std::string n) : name(std::move(n)) {}
  std::string name;
  Widget build(BuildContext&) const override {
    TextStyle title{.family = std::string("Raleway"), .size = 20.0, .color = Colors::white};
    return Container(
        {.color = Color::rgb(kSplashBackground),
         .child = Center(Column({Text(name, {.style = title}), Builder([](BuildContext& c) {
                                   BuildContext* at = &c;
                                   return TextButton({.key = Key("placeholder-link-close"),
                                                      .label = tr("close"),
                                                      .onPressed = [at] { MyNavigator::pop(*at); },
                                                      .foreground = Colors::white});
                                 })},
                                {.mainAxisSize = MainAxisSize::min, .spacing = 12}))});
  }
};
}  // namespace

Widget PlaceholderLinkPage(std::string routeName) {
  return make<PlaceholderLink>(std::move(routeName));
}

}  // namespace quelvo
