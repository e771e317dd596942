/*
 * Draws a ring of eight dots whose solid dot travels round once per 1000 ms turn, and the logo
 * image at a given height. The animation repeats from initState on, each tick asks for a rebuild,
 * and build hands the current value to a new painter, which turns it into one opacity per dot.
 */
#include "widgets/primary_loading.h"

#include <cmath>
#include <numbers>

#include "utils/app_asset.h"
#include "widgets/animation.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/custom_paint.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class PrimaryLoadingState;

class PrimaryLoadingWidget : public StatefulOf<PrimaryLoadingWidget, PrimaryLoadingState> {
 public:
  double size = 28;
  std::string typeName() const override { return "PrimaryLoading"; }
};

constexpr int kDots = 8;
constexpr Duration kTurn{1000};

class DotsPainter : public CustomPainter {
 public:
  explicit DotsPainter(double phase) : phase_(phase) {}
  void paint(Canvas& canvas, Size size) override {
    double r = std::min(size.width, size.height) / 2;
    double dot = r * 0.22;
    for (int i = 0; i < kDots; ++i) {
      // Dot 0 sits at the top and the angles run clockwise, because x takes the sine and y
      // subtracts the cosine: dot 2 is at the right.
      double a = 2 * std::numbers::pi * i / kDots;
      // The lead dot is solid; the ones behind it fade out.
      double lag = std::fmod(phase_ * kDots - i + kDots, kDots) / kDots;
      // The lag stays in 0 to 7/8 for whole steps: at phase 0.25 dot 2 leads with lag 0 and alpha
      // 1.0, dot 1 has lag 1/8 and alpha 0.9, and dot 3, the last of the tail, has lag 7/8 and
      // alpha 0.3.
      double alpha = 1.0 - 0.8 * lag;
      // The ring's radius is shortened by a dot's radius so that the dots stay inside the box.
      double x = size.width / 2 + (r - dot) * std::sin(a),
             y = size.height / 2 - (r - dot) * std::cos(a);
      Path p;
      p.addOval(Rect{x - dot, y - dot, 2 * dot, 2 * dot});
      canvas.drawPath(p, Paint{.color = brand::muted.withOpacity(alpha)});
    }
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    return static_cast<const DotsPainter&>(old).phase_ != phase_;
  }

 private:
  double phase_;
};

class PrimaryLoadingState : public State<PrimaryLoadingWidget> {
 public:
  void initState() override {
    spin_.repeat();
    sub_ = spin_.addListener([this] { setState(); });
  }
  Widget build(BuildContext&) override {
    double s = widget().size;
    return CustomPaint({.painter = std::make_shared<DotsPainter>(spin_.value()), .size = {s, s}});
  }

 private:
  // Declared before sub_, so the subscription is destroyed first, while the controller still
  // exists.
  AnimationController spin_{kTurn};
  Subscription sub_;
};

}  // namespace

Widget PrimaryLoading(double size, Key key) {
  auto w = std::make_shared<PrimaryLoadingWidget>();
  w->key = std::move(key);
  w->size = size;
  return w;
}

Widget TarnelLogo(double height, Key key) {
  // The width follows from the height: 211 high gives 158 wide.
  return Image({.key = std::move(key),
                .asset = appAsset(kTarnelLogoAsset),
                .width = height * kTarnelLogoAspect,
                .height = height});
}

}  // namespace quelvo
