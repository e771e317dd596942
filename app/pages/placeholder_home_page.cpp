#include "pages/placeholder_home_page.h"

#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/splash_screen.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

class PlaceholderHomeState : public State<PlaceholderHomePage> {
 public:
  void initState() override {
    // Signing in or out elsewhere shows or hides the logout.
    revisionSub_ = MyAPI::accountRevision().addListener([this] { setState(); });
  }
  void dispose() override { revisionSub_.reset(); }

  Widget build(BuildContext&) override {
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
      children.push_back(TextButton({.key = Key("placeholder-home-logout"),
                                     .label = tr("home_placeholder_logout"),
                                     .onPressed = [this] { spawn(_logout(), "logout"); },
                                     .foreground = Colors::white}));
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
