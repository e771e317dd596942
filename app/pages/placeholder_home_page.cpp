#include "pages/placeholder_home_page.h"

#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "pages/delete_account_page.h"
#include "pages/devices_page.h"
#include "pages/login_page.h"
#include "pages/signup_page.h"
#include "services/my_api/my_api.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/controls.h"
#include "widgets/dialogs/app_confirm_dialog.h"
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
      BuildContext* at = &context;
      children.push_back(TextButton({.key = Key("placeholder-home-devices"),
                                     .label = tr("devices_nav_title"),
                                     .onPressed =
                                         [at] {
                                           spawn(MyNavigator::pushToRightRaw(*at, kDevicesPageRoute,
                                                                             MakeDevicesPage()),
                                                 "devices page");
                                         },
                                     .foreground = Colors::white}));
      children.push_back(TextButton({.key = Key("placeholder-home-delete"),
                                     .label = tr("delete_account_title"),
                                     .onPressed =
                                         [at] {
                                           spawn(
                                               MyNavigator::pushToRightRaw(*at, kDeleteAccountRoute,
                                                                           MakeDeleteAccountPage()),
                                               "delete account page");
                                         },
                                     .foreground = Colors::white}));
      children.push_back(TextButton({.key = Key("placeholder-home-logout"),
                                     .label = tr("home_placeholder_logout"),
                                     .onPressed = [this] { spawn(_logout(), "logout"); },
                                     .foreground = Colors::white}));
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
    if (failure_) {
      TextStyle red{.family = std::string("Raleway"), .size = 14.0, .color = kDangerColor};
      children.push_back(Text(*failure_, {.key = Key("placeholder-home-logout-failure"),
                                          .style = red,
                                          .align = TextAlign::center}));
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
    if (turnedOut) _openLoginAfterFrame();
  }

  void _openLoginAfterFrame() {
    addPostFrameCallback([this, alive = alive()] {
      if (alive && mounted() && !MyAPI::auth()) _openLogin();
    });
  }

  void _openLogin() {
    spawn(MyNavigator::pushToRightRaw(context(), kLoginPageRoute, MakeLoginPage()), "login page");
  }

  Task<void> _logout() {
    if (busy_) co_return;
    busy_ = true;
    const Alive alive = this->alive();
    Task<std::optional<bool>> asking = showAppConfirmDialog(
        context(), tr("home_placeholder_logout_text"), "placeholder-home-logout-confirm",
        tr("home_placeholder_logout"), tr("home_placeholder_logout_title"));
    const std::optional<bool> confirmed = co_await asking;
    if (!alive) co_return;
    if (confirmed != true) {
      busy_ = false;
      co_return;
    }
    Task<DataOrFailure<Nothing>> loggingOut = MyAPI::logout();
    const DataOrFailure<Nothing> result = co_await loggingOut;
    if (!alive) co_return;
    busy_ = false;
    setState([&] {
      failure_.reset();
      if (!result.isSuccess() && result.message()) failure_ = result.message()->display();
    });
  }

  Subscription revisionSub_;
  std::optional<std::string> failure_;
  bool busy_ = false;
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
