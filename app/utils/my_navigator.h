#pragma once
// How every page opens another: a slide from the right, or a fade over the blurred page below;
// pops that never take the root page; and the keyboard handling that goes with them.
#include <any>
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "widgets/navigator.h"

namespace quelvo {

inline constexpr uint32_t kOpacityRouteTint = 0x034265E8;  // #4265E8 at 1 %
inline constexpr double kOpacityRouteBlurSigma = 5;
inline const char* const kOpacityRouteBlurKey = "opacity-route-blur";
inline constexpr double kBackdropSigma = 5;

class MyNavigator {
 public:
  template <class T = std::any>
  static Task<std::optional<T>> pushToRight(BuildContext& context, std::string name, Widget page) {
    return resultAs<T>(pushToRightRaw(context, std::move(name), std::move(page)));
  }
  template <class T = std::any>
  static Task<std::optional<T>> pushToOpacity(BuildContext& context, std::string name,
                                              Widget page) {
    return resultAs<T>(pushToOpacityRaw(context, std::move(name), std::move(page)));
  }
  static Task<std::any> pushToRightRaw(BuildContext& context, std::string name, Widget page);
  static Task<std::any> pushToOpacityRaw(BuildContext& context, std::string name, Widget page);
  // Pops the current route; nothing when the caller's own page is already gone (the pop would
  // take the page below it). The root page stays.
  static void pop(BuildContext& context, std::any result = {});
  // Pops and says what came of the page in a snack bar over the page below.
  static void popWithNotice(BuildContext& context, Key key, std::string message,
                            std::any result = {});
  static void _dismissKeyboard(BuildContext& context);

  // The same on a navigator found without a context (link openers); `pushed` keeps the route.
  static Task<std::any> pushToRightOn(NavigatorState& navigator, std::string name, Widget page,
                                      std::weak_ptr<Route>* pushed = nullptr);
  // A page that is there at once, with nothing moving in.
  static Task<std::any> pushAtOnceOn(NavigatorState& navigator, std::string name, Widget page,
                                     std::weak_ptr<Route>* pushed = nullptr);
};

}  // namespace quelvo
