/*
 * Builds the app bar from two stacked layers, a backdrop that reacts to scrolling and a toolbar
 * with the title, the leading widget and the actions. The page's scroll controller reaches the
 * backdrop through BarScrollScope; when content starts or stops lying under the bar, a fade runs,
 * and its value sets blur, slice opacity and hairline on each rebuild. The slice paints the page
 * background shifted to the bar's position, so it needs the rects of both the background box and
 * the bar, and falls back to a plain colour without them.
 */
#include "widgets/quelvo_app_bar.h"

#include "localization/translations.h"
#include "utils/tv_device.h"
#include "widgets/animation.h"
#include "widgets/backdrop_filter.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/custom_paint.h"
#include "widgets/inherited.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/widget_with_options.h"

namespace quelvo {

const QuelvoBarGlass QuelvoBarGlass::current{};

// Either sign of a TV is enough to leave the blur out: the device check or the tvMode of the
// surrounding media data.
bool QuelvoBarGlass::useBlur(BuildContext& context) {
  return !TvDevice::active() && !mediaOf(context).tvMode;
}

// Controllers are compared by address, so a page rebuild that passes the same controller and
// direction does not notify the bar.
bool BarScrollScope::updateShouldNotify(const InheritedWidget& old) const {
  const auto& o = static_cast<const BarScrollScope&>(old);
  return o.controller != controller || o.reversed != reversed;
}

Widget BarScrollObserver(ScrollController* controller, Widget child, bool reversed) {
  return make<BarScrollScope>(controller, reversed, std::move(child));
}

namespace {

class QuelvoBarBackdropState;

class QuelvoBarBackdropWidget : public StatefulOf<QuelvoBarBackdropWidget, QuelvoBarBackdropState> {
 public:
  explicit QuelvoBarBackdropWidget(std::optional<Color> c = std::nullopt) : backdropColor(c) {}
  std::optional<Color> backdropColor;
  std::string typeName() const override { return "QuelvoBarBackdrop"; }
};

class QuelvoBarSliceState;

// The bar's background: a colour when given, else the page background slice behind it.
class QuelvoBarSliceWidget : public StatefulOf<QuelvoBarSliceWidget, QuelvoBarSliceState> {
 public:
  explicit QuelvoBarSliceWidget(std::optional<Color> c = std::nullopt) : color(c) {}
  std::optional<Color> color;
  std::string typeName() const override { return "QuelvoBarSlice"; }
};

// Paints the part of the page background that lies behind the bar.
class SlicePainter : public CustomPainter {
 public:
  SlicePainter(std::shared_ptr<const BackgroundDecoration> bg, GlobalKey boxKey, const Element* bar)
      : bg_(std::move(bg)), boxKey_(std::move(boxKey)), bar_(bar) {}
  // Paints in the bar's own coordinates, while both rects are global; their difference lines the
  // two up.
  void paint(Canvas& canvas, Size size) override {
    Element* box = boxKey_.currentElement();
    Rect bgRect = box ? box->globalRect() : Rect{};
    Rect barRect = bar_ && bar_->mounted() ? bar_->globalRect() : Rect{};
    // An unmounted box or bar, or one without a size yet, gives an empty rect, and the bar is then
    // filled with the plain page colour.
    if (bgRect.width <= 0 || bgRect.height <= 0 || barRect.width <= 0 || barRect.height <= 0) {
      canvas.drawRect(Rect::fromOffsetSize({}, size), Paint{.color = kPageBackgroundColor});
      return;
    }
    canvas.save();
    canvas.clipRect(Rect::fromOffsetSize({}, size));
    // Moves the origin to where the background starts as seen from the bar: with the background at
    // y 0 and the bar at y 40 the shift is -40. The background is then painted at its full size,
    // not squeezed into the bar, so that it matches the page; the clip above cuts off the rest.
    canvas.translate(bgRect.x - barRect.x, bgRect.y - barRect.y);
    bg_->paint(canvas, {bgRect.width, bgRect.height});
    canvas.restore();
  }
  // The rects are read while painting and are not compared here; only another decoration or
  // another box key asks for a repaint.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto& o = static_cast<const SlicePainter&>(old);
    return o.bg_ != bg_ || !(o.boxKey_ == boxKey_);
  }

 private:
  std::shared_ptr<const BackgroundDecoration> bg_;
  GlobalKey boxKey_;
  const Element* bar_;
};

class QuelvoBarSliceState : public State<QuelvoBarSliceWidget> {
 public:
  Widget build(BuildContext& context) override {
    // A given colour wins, and the background scope is then not looked up at all.
    if (auto c = widget().color) return DecoratedBox({.color = *c}, nullptr, Key(kAppBarSliceKey));
    const auto* scope = PrimaryBackgroundScope::maybeOf(context);
    if (!scope) return DecoratedBox({.color = kPageBackgroundColor}, nullptr, Key(kAppBarSliceKey));
    // One decoration per background type, rebuilt only when the type changes.
    if (!painter_ || painter_->type() != scope->type)
      painter_ = std::make_shared<BackgroundDecoration>(scope->type);
    // The context passed on is this state's own element, whose global rect tells the painter where
    // the bar lies.
    return CustomPaint(
        {.key = Key(kAppBarSliceKey),
         .painter = std::make_shared<SlicePainter>(painter_, scope->boxKey, &context)});
  }

 private:
  // Kept across builds so that successive painters share one pointer, which shouldRepaint
  // compares.
  std::shared_ptr<const BackgroundDecoration> painter_;
};

class QuelvoBarBackdropState : public State<QuelvoBarBackdropWidget> {
 public:
  void initState() override {
    fadeSub_ = fade_.addListener([this] { setState(); });
  }
  // Moves the scroll listener to the controller of the nearest scope. Without a scope nothing is
  // observed and the bar keeps its present look.
  void didChangeDependencies() override {
    const auto* scope = context().dependOn<BarScrollScope>();
    ScrollController* c = scope ? scope->controller : nullptr;
    // Read before the early return below, so that a change of direction alone is taken over even
    // when the controller stays the same.
    reversed_ = scope && scope->reversed;
    if (c && c == observed_.get()) return;
    // The old subscription ends before observed_ changes, so the previous controller can no longer
    // trigger onScroll.
    scrollSub_ = {};
    observed_ = c;
    if (c) scrollSub_ = c->addListener([this] { onScroll(); });
  }
  void dispose() override {
    scrollSub_ = {};
    fadeSub_ = {};
  }

  Widget build(BuildContext& context) override {
    const auto& glass = QuelvoBarGlass::current;
    double t = Curves::easeOut(fade_.value());
    bool blur = QuelvoBarGlass::useBlur(context);
    // The slice's opacity at the end of the fade. Without blur it stays nearly solid, since sharp
    // content would otherwise show through the bar.
    double base = blur ? glass.blurredSliceOpacity : glass.plainSliceOpacity;
    auto slice = make<QuelvoBarSliceWidget>(widget().backdropColor);
    auto line =
        Opacity(t, DecoratedBox({.color = glass.hairlineColor}, nullptr, Key(kAppBarLineKey)));
    Widgets layers;
    // Left out entirely at rest and in TV mode.
    if (blur && t > 0)
      layers.push_back(PositionedFill(
          BackdropFilter({.key = Key(kAppBarBlurKey), .sigma = glass.blurSigma * t})));
    // Goes from 1 at rest to base when fully faded: with blur, base is 0.48 and t 0.5 gives 1 -
    // 0.52 * 0.5 = 0.74. It is stacked above the blur and below the hairline.
    layers.push_back(PositionedFill(Opacity(1 - (1 - base) * t, slice)));
    layers.push_back(Positioned(
        {.left = 0, .right = 0, .bottom = 0, .height = glass.hairlineHeight, .child = line}));
    return Stack(layers, {.fit = StackFit::expand});
  }

  bool scrolledUnder() const { return scrolledUnder_; }

 private:
  void onScroll() {
    if (!observed_) return;
    // A reversed list has content under the bar until it reaches its maximum extent: extent 500
    // and offset 450 leave 50, so the bar frosts, and offset 500 leaves 0. In a normal list a
    // negative offset from overscrolling counts as 0, so pulling down at the top does not frost
    // the bar.
    bool under = reversed_ ? observed_->maxExtent() - observed_->offset() > 0
                           : std::max(0.0, observed_->offset()) > 0;
    // Only a change between the two states starts a fade; further scrolling in the same state must
    // not start it again.
    if (under == scrolledUnder_) return;
    scrolledUnder_ = under;
    fade_.setDuration(QuelvoBarGlass::current.fadeDuration);
    if (under)
      fade_.forward();
    else
      fade_.reverse();
  }

  AnimationController fade_{QuelvoBarGlass::current.fadeDuration, 0};
  Subscription fadeSub_, scrollSub_;
  Borrowed<ScrollController> observed_;
  bool reversed_ = false;
  bool scrolledUnder_ = false;
};

}  // namespace

// The bar's full height is the top padding plus the toolbar height. The backdrop fills all of it,
// while the toolbar is pushed below the padding.
Widget QuelvoAppBarWidget::build(BuildContext& context) const {
  double top = mediaOf(context).padding.top;
  double leadingWidth = o.leadingWidth.value_or(56);
  Widget leading = o.leading;
  // A leading widget given by the page wins; otherwise a back arrow appears only when there is a
  // navigator with a page to go back to.
  if (!leading && o.automaticallyImplyLeading) {
    if (auto* nav = navigatorOf(context); nav && nav->canPop())
      leading = PrimaryIconButton({.icon = Icons::arrowBack,
                                   .onPressed = [nav] { nav->maybePop(); },
                                   .tooltip = tr("back")});
  }
  Widgets layers;
  if (o.title) {
    // The same inset goes on both sides, so a centred title stays in the middle of the bar even
    // with a widget on one side only. With the default it is 56, or 16 when there is neither a
    // leading widget nor an action.
    double side = leading || !o.actions.empty() ? leadingWidth : 16;
    layers.push_back(PositionedFill(
        Padding(EdgeInsets::symmetric(side, 0),
                Align({.alignment = o.centerTitle ? Alignment::center() : Alignment::centerLeft(),
                       .child = o.title}))));
  }
  if (leading)
    layers.push_back(Positioned(
        {.left = 0, .top = 0, .bottom = 0, .width = leadingWidth, .child = Center(leading)}));
  if (!o.actions.empty())
    layers.push_back(Positioned({.top = 0,
                                 .right = 0,
                                 .bottom = 0,
                                 .child = Row(o.actions, {.mainAxisSize = MainAxisSize::min})}));
  auto bar = make<QuelvoBarBackdropWidget>(o.backdropColor);
  auto toolbar = Padding(
      EdgeInsets::only(0, top, 0, 0),
      SizedBox({.height = kToolbarHeight, .child = Stack(layers, {.fit = StackFit::expand})}));
  return SizedBox({.height = top + kToolbarHeight,
                   .child = Stack({PositionedFill(bar), toolbar}, {.fit = StackFit::expand})});
}

Widget QuelvoAppBar(QuelvoAppBarOptions options) {
  return widgetWithOptions<QuelvoAppBarWidget>(std::move(options));
}

TextStyle quelvoAppBarTitleStyle() {
  return {.family = std::string("Raleway"),
          .size = 18.0,
          .weight = FontWeight::semiBold,
          .color = Colors::white};
}

}  // namespace quelvo
