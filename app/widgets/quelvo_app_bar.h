#pragma once
// The transparent app bar of every page. At rest its background is the slice of the page background
// behind it, so bar and page read as one picture; when the page's content scrolls under it, it
// frosts within 180 ms (what scrolls behind it is blurred, the slice turns partly transparent and a
// hairline shows at its bottom).
#include <optional>

#include "foundation/scheduler.h"
#include "utils/app_bar_inset.h"
#include "widgets/basic.h"
#include "widgets/text.h"

namespace quelvo {

class ScrollController;

// The constant look of the frosted bar.
struct QuelvoBarGlass {
  double blurredSliceOpacity = 0.48;
  double blurSigma = 12.0;
  double plainSliceOpacity = 0.92;  // frosted without blur
  Color hairlineColor = Colors::white.withAlpha(0.08);
  double hairlineHeight = 1.0;
  Duration fadeDuration{180};
  static const QuelvoBarGlass current;
  // Blur is left out in TV mode.
  static bool useBlur(BuildContext& context);
};

// What the bar watches: the page's own main scrollable (published by its page frame). Nested or
// horizontal scrollables are not published, so they never change the bar.
class BarScrollScope : public InheritedWidget {
 public:
  BarScrollScope(ScrollController* c, bool rev, Widget ch) : controller(c), reversed(rev) {
    child = std::move(ch);
  }
  ScrollController* controller;
  bool reversed;  // a list that grows upwards: content beyond its top is under the bar
  bool updateShouldNotify(const InheritedWidget& old) const override;
};
Widget BarScrollObserver(ScrollController* controller, Widget child, bool reversed = false);

struct QuelvoAppBarOptions {
  Key key;
  Widget title;
  Widget leading;
  std::optional<double> leadingWidth;
  Widgets actions;
  bool centerTitle = true;
  std::optional<Color> foregroundColor;
  bool automaticallyImplyLeading = true;
  std::optional<Color> backdropColor;
};
class QuelvoAppBarWidget : public StatelessWidget {
 public:
  QuelvoAppBarOptions o;
  Widget build(BuildContext& context) const override;
  std::string typeName() const override { return "QuelvoAppBar"; }
};
Widget QuelvoAppBar(QuelvoAppBarOptions options);

// The page title on the bar: Raleway 18, semi-bold, white.
TextStyle quelvoAppBarTitleStyle();

// Keys of the bar's layers, for tests and inspection.
inline const char* const kAppBarLineKey = "quelvo-app-bar-line";
inline const char* const kAppBarSliceKey = "quelvo-app-bar-slice";
inline const char* const kAppBarBlurKey = "quelvo-app-bar-blur";

}  // namespace quelvo
