/*
 * Paints a page background behind a child and tells descendants which background it is and which
 * box it fills. The state keeps one BackgroundDecoration per type and hands it to a painter, then
 * wraps the painted box in PrimaryBackgroundScope. A descendant that calls maybeOf gets the type
 * and the box's key, and is rebuilt when either changes.
 */
#include "widgets/others/primary_background.h"

#include "utils/app_asset.h"
#include "widgets/basic.h"
#include "widgets/custom_paint.h"
#include "widgets/image_data.h"

namespace quelvo {

std::string primaryBackgroundImage(BgType type) {
  return type == BgType::simple ? "assets/images/bg/iphone_bg.jpg"
                                : "assets/images/bg/iphone_bg_2.jpg";
}

// The picture is requested on construction, so building a decoration is not free and the state
// below reuses it.
BackgroundDecoration::BackgroundDecoration(BgType type)
    : type_(type), image_(loadImage(appAsset(primaryBackgroundImage(type)))) {}

void BackgroundDecoration::paint(Canvas& canvas, Size box) const {
  canvas.drawRect(Rect::fromOffsetSize({}, box), Paint{.color = kPageBackgroundColor});
  // Without a picture the colour alone remains; the width test also prevents a division by zero
  // below.
  if (!image_ || image_->size.width <= 0) return;
  // Keeps the aspect ratio: a 400 x 800 picture in a box 200 wide becomes 400 high. In a box 500
  // high it starts at 50, with colour showing above and below; in one 300 high it starts at -50
  // and overhangs both ends equally.
  double h = image_->size.height * box.width / image_->size.width;
  canvas.drawImage(image_, Rect{0, (box.height - h) / 2, box.width, h}, std::nullopt);
}

bool PrimaryBackgroundScope::updateShouldNotify(const InheritedWidget& old) const {
  const auto& o = static_cast<const PrimaryBackgroundScope&>(old);
  return o.type != type || !(o.boxKey == boxKey);
}

const PrimaryBackgroundScope* PrimaryBackgroundScope::maybeOf(BuildContext& context) {
  return context.dependOn<PrimaryBackgroundScope>();
}

namespace {

class PrimaryBackgroundState;

class PrimaryBackgroundWidget : public StatefulOf<PrimaryBackgroundWidget, PrimaryBackgroundState> {
 public:
  Widget child;
  BgType type = BgType::simple;
  std::string typeName() const override { return "PrimaryBackground"; }
};

class BackgroundPainter : public CustomPainter {
 public:
  explicit BackgroundPainter(std::shared_ptr<const BackgroundDecoration> d) : d_(std::move(d)) {}
  void paint(Canvas& canvas, Size size) override { d_->paint(canvas, size); }
  bool shouldRepaint(const CustomPainter& old) const override {
    // Comparing pointers is enough, because the state keeps the same decoration until the type
    // changes.
    return static_cast<const BackgroundPainter&>(old).d_ != d_;
  }

 private:
  std::shared_ptr<const BackgroundDecoration> d_;
};

class PrimaryBackgroundState : public State<PrimaryBackgroundWidget> {
 public:
  Widget build(BuildContext&) override {
    BgType type = widget().type;
    if (!decoration_ || decoration_->type() != type)
      decoration_ = std::make_shared<BackgroundDecoration>(type);
    auto box = CustomPaint({.key = boxKey_,
                            .painter = std::make_shared<BackgroundPainter>(decoration_),
                            .child = widget().child});
    return make<PrimaryBackgroundScope>(type, boxKey_, box);
  }

 private:
  // Held in the state so that the key stays the same across rebuilds; a new one each time would
  // make the scope notify its dependents.
  GlobalKey boxKey_{"primary-background-box"};
  std::shared_ptr<const BackgroundDecoration> decoration_;
};

}  // namespace

Widget PrimaryBackground(Widget child, BgType type, Key key) {
  auto w = std::make_shared<PrimaryBackgroundWidget>();
  w->key = std::move(key);
  w->child = std::move(child);
  w->type = type;
  return w;
}

}  // namespace quelvo
