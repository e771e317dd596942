/*
 * Lays the app out for a television while TvDevice is active and otherwise returns the child
 * untouched. build copies the window's MediaData, narrows its size, enlarges its insets and
 * provides the copy to the child, so pages below lay out for the column and not for the window. A
 * focus node around the content turns arrow keys into focus moves.
 */
#include "widgets/tv/tv_shell.h"

#include <algorithm>

#include "utils/tv_device.h"
#include "widgets/basic.h"
#include "widgets/custom_paint.h"
#include "widgets/focus.h"
#include "widgets/inherited.h"
#include "widgets/root_view.h"

namespace quelvo {
namespace {
constexpr double kTvContentShare = 0.9;
constexpr double kTvOverscanShare = 0.05;

// Each paint adds a new full-frame picture: its first composition fills with kTvFullFrameFill.
class TvFullFrameBackdrop : public CustomPainter {
 public:
  void paint(Canvas& canvas, Size size) override {
    if (size.width <= 0 || size.height <= 0) return;
    canvas.drawRect(Rect::fromOffsetSize({}, size), Paint{.color = Color::rgb(kTvFullFrameFill)});
  }
  // Without this an unchanged painter could be skipped and no fresh fill drawn.
  bool shouldRepaint(const CustomPainter&) const override { return true; }
};

class TvShellState : public State<TvShell> {
 public:
  void initState() override {
    // The node listens for keys but is not itself a stop when the focus moves.
    node_.skipTraversal = true;
    node_.onKey = [this](const KeyEvent& e) {
      if (!TvDevice::active() || !e.down || !mounted()) return false;
      if (e.key == "ArrowDown") return context().root().focus().next(false);
      if (e.key == "ArrowUp") return context().root().focus().next(true);
      return false;
    };
  }
  void dispose() override { node_.detach(&context()); }

  Widget build(BuildContext& context) override {
    if (!TvDevice::active()) return widget().child;
    node_.attach(&context.root(), &context);
    const MediaData& media = mediaOf(context);
    const double w = media.size.width, h = media.size.height;
    // At 1920 by 1080 this is the smaller of 1728 and maxContentWidth, thus 560 by default, and
    // each inset below grows by 54.
    const double content = std::min(kTvContentShare * w, widget().maxContentWidth);
    MediaData inner = media;
    inner.size = Size{content, h};
    inner.padding.top += kTvOverscanShare * h;
    inner.padding.bottom += kTvOverscanShare * h;
    return CustomPaint(
        {.painter = std::make_shared<TvFullFrameBackdrop>(),
         .child = Container({.key = Key("tv-shell"),
                             .color = Color::rgb(kTvBackdrop),
                             .child = Center(SizedBox(
                                 {.width = content, .child = Provide(inner, widget().child)}))})});
  }

 private:
  FocusNode node_{"tv-shell"};
};
}  // namespace

std::unique_ptr<StateBase> TvShell::createState() const { return std::make_unique<TvShellState>(); }

double TvShell::bottomInset(BuildContext& context) {
  // Matches the inset that build adds at the bottom.
  return TvDevice::active() ? kTvOverscanShare * mediaOf(context).size.height : 0;
}

Widget MakeTvShell(Widget child, double maxContentWidth) {
  return make<TvShell>(std::move(child), maxContentWidth);
}

}  // namespace quelvo
