/*
 * Builds a page that lays the caller's content over a blurred and shaded backdrop and closes
 * itself by timer or tap. Both ways end in _closePage, which decides whether a pop is allowed.
 */
#include "pages/blur_page.h"

#include "foundation/scheduler.h"
#include "widgets/backdrop_filter.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

class BlurPageState;

class BlurPage : public StatefulOf<BlurPage, BlurPageState> {
 public:
  BlurPage(Widget content, bool flag) : content(std::move(content)), flag(flag) {}
  Widget content;
  bool flag;  // passed by callers, not read by the page
};

class BlurPageState : public State<BlurPage> {
 public:
  // The timer's callback captures this, so dispose must cancel it; otherwise it could fire on a
  // destroyed state.
  void initState() override {
    timer_ = scheduler().after(kBlurPageLifetime, [this] { _closePage(context()); });
  }
  void dispose() override { timer_.cancel(); }

  Widget build(BuildContext&) override {
    return GestureDetector(
        {.key = Key("blur-page"),
         .onTap = [this] { _closePage(this->context()); },
         .child = Stack(
             {PositionedFill(BackdropFilter(
                  {.sigma = kBlurPageSigma,
                   .child = DecoratedBox(BoxDecoration{.color = Color::argb(kBlurPageShade)})})),
              Center(widget().content)},
             {.fit = StackFit::expand})});
  }

  // Pops this page only while it is mounted and on top.
  void _closePage(BuildContext& context) {
    // Without the isCurrent check, the timer could pop a page opened on top of this one. A tap
    // arriving once the page is no longer current also ends here.
    if (!mounted()) return;
    Route* route = routeOf(context);
    if (!route || !route->isCurrent()) return;
    if (auto* navigator = route->navigator()) navigator->pop();
  }

 private:
  ScopedTimer timer_;
};

}  // namespace

Widget MakeBlurPage(Widget content, bool flag) { return make<BlurPage>(std::move(content), flag); }

}  // namespace quelvo
