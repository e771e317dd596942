/*
 * Shows a full page in the splash background colour with the given name in the middle and a close
 * button under it that pops the page. The widget class is local to the file, so callers get it
 * through the factory at the end.
 */
#include "pages/placeholder_home_page.h"

#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/splash_screen.h"
#include "widgets/text.h"

namespace quelvo {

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
                                   // The context is Builder's own, from below this widget. The
                                   // callback keeps its address and not a copy, so the element
                                   // must still exist when the button is pressed.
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
