/*
 * Shows a demo page whose switch, button and rows change state through setState, and reports
 * builds and paints through a model the caller owns. samplePage stores the model's address in the
 * widget; the page's build reads it back and passes it to the connection counter and the ring
 * painter. The page state holds the protection flag and the item names, while each row keeps its
 * own tap count. Every page build makes a new RingPainter, and shouldRepaint compares it with the
 * old one by value.
 */
#include "testing/sample_page.h"

#include <cmath>

namespace quelvo::sample {

std::unique_ptr<StateBase> SamplePage::createState() const {
  return std::make_unique<SamplePageState>();
}
std::unique_ptr<StateBase> CounterTile::createState() const {
  return std::make_unique<CounterTileState>();
}

// The widget keeps only the address, and the page build, the connections builder and the painter
// write through it, so the model must outlive the mounted page.
Widget samplePage(SampleModel& model) { return make<SamplePage>(&model); }

void SamplePageState::setProtected(bool on) {
  setState([&] { protected_ = on; });
}

// New names go to the front, so the rows already there move down by one index. The closure takes
// name by reference and moves from it, which relies on setState running it before addItem returns.
void SamplePageState::addItem(std::string name) {
  setState([&] { items_.insert(items_.begin(), std::move(name)); });
}

Widget SamplePageState::build(BuildContext& context) {
  auto* model = widget().model;
  ++model->pageBuilds;
  const auto& theme = themeOf(context);
  const auto& media = mediaOf(context);
  // protected_ drives four things in this tree: this colour, the switch value, the ring's opacity
  // (1.0 or 0.3) and its progress (0.75 or 0.25).
  Color ring = protected_ ? Color::rgb(0x2e7d32) : Color::rgb(0xc62828);
  return DecoratedBox(
      BoxDecoration{.gradient = Gradient::linear(Alignment::topCenter(), Alignment::bottomCenter(),
                                                 {{0, Color::rgb(0xf4f6ff)}, {1, Colors::white}})},
      Padding(EdgeInsets{20, 20 + media.padding.top, 20, 16},
              Column(
                  {
                      Text("Quelvo sample", {.key = Key("sample-title"),
                                             .style = {.size = 24.0,
                                                       .weight = FontWeight::bold,
                                                       .color = theme.onSurface}}),
                      TextField({.key = Key("sample-email"),
                                 .controller = &email_,
                                 .label = "Email",
                                 .hint = "you@example.com",
                                 .keyboard = KeyboardKind::email,
                                 .maxLength = 40,
                                 .prefixIcon = Icons::email}),
                      Row({Expanded(
                               Text("Protection",
                                    {.style = {.size = 16.0, .weight = FontWeight::semiBold}})),
                           Switch({.key = Key("sample-switch"),
                                   .value = protected_,
                                   .onChanged = [this](bool v) { setProtected(v); }})}),
                      Center(AnimatedOpacity(
                          {.key = Key("sample-ring"),
                           .opacity = protected_ ? 1.0 : 0.3,
                           .duration = Duration(300),
                           .child = CustomPaint(
                               {.painter = std::make_shared<RingPainter>(
                                    protected_ ? 0.75 : 0.25, ring, &model->painterPaints),
                                .size = {140, 140}})})),
                      ValueListenableBuilder<int>(
                          model->connections,
                          [model](BuildContext&, const int& n) {
                            // Counted here and not in the page's build, so a run of this builder
                            // alone raises counterBuilds and leaves pageBuilds as it was.
                            ++model->counterBuilds;
                            return Text("Connected " + std::to_string(n) + " times",
                                        {.key = Key("sample-connections"),
                                         .style = {.size = 14.0, .color = Color::rgb(0x5c6370)}});
                          }),
                      Expanded(DecoratedBox(
                          BoxDecoration{.color = Colors::white,
                                        .radius = BorderRadius::circular(16),
                                        .shadows = {BoxShadow{.color = Color::argb(0x22000000),
                                                              .offset = {0, 2},
                                                              .blur = 12}}},
                          ClipRounded(BorderRadius::circular(16),
                                      ListView({.key = Key("sample-list"),
                                                .controller = &list_,
                                                .itemCount = static_cast<int>(items_.size()),
                                                .itemBuilder =
                                                    [this](BuildContext&, int i) {
                                                      // The row's key comes from its name, so it stays
                                                      // with the item when an insert moves it from index 0
                                                      // to 1. Equal names would give equal keys; the
                                                      // button avoids that among its own items by counting
                                                      // added_ up (New 1, New 2). itemCount was fixed at
                                                      // build time, so items_ must change inside setState
                                                      // to keep the two in step.
                                                      return Widget(make<CounterTile>(items_[i]));
                                                    }})))),
                      FilledButton(
                          {.key = Key("sample-add"),
                           .label = "Add location",
                           .icon = Icons::add,
                           .onPressed = [this] { addItem("New " + std::to_string(++added_)); },
                           .expand = true}),
                  },
                  {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 14})));
}

// The count is read from the state and the name from the current widget, so a name is never stored
// twice.
Widget CounterTileState::build(BuildContext&) {
  Widget w = GestureDetector(
      {.onTap = [this] { setState([&] { ++taps; }); },
       .child =
           Padding(EdgeInsets::symmetric(16, 12),
                   Row({Image({.asset = flagAsset("nl"), .width = 28, .height = 21}),
                        Expanded(Text(widget().name,
                                      {.style = {.size = 15.0, .weight = FontWeight::medium}})),
                        Text(std::to_string(taps),
                             {.style = {.size = 14.0, .color = Color::rgb(0x3d5afe)}})},
                       {.spacing = 12}))});
  // The divider sits beside the gesture detector, not in it, so a tap on the line does not count.
  return Column({w, Divider({.space = 1, .indent = 16})}, {.mainAxisSize = MainAxisSize::min});
}

void RingPainter::paint(Canvas& canvas, Size size) {
  // The counter is optional: a null pointer paints the same ring uncounted.
  if (paints_) ++*paints_;
  // The 14 px margin leaves room for the stroke and the glow. On the page's 140 by 140 box r is 70
  // - 14 = 56, the 10 px stroke reaches out to 61, and 9 px remain.
  double r = std::min(size.width, size.height) / 2 - 14;
  Offset c{size.width / 2, size.height / 2};
  Path glow;
  glow.addOval({c.x - r, c.y - r, 2 * r, 2 * r});
  canvas.drawBlurredPath(glow, color_.withAlpha(0.25), 8);
  canvas.drawCircle(c, r,
                    Paint{.color = Color::argb(0x1f000000), .stroke = true, .strokeWidth = 10});
  Path arc;
  // Starts at the top and sweeps by progress: 0.75 runs from -pi/2 to pi, three quarters of the
  // circle.
  arc.arc(c.x, c.y, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * progress_);
  canvas.drawPath(arc,
                  Paint{.color = color_,
                        .stroke = true,
                        .strokeWidth = 10,
                        .cap = StrokeCap::round,
                        .gradient = Gradient::linear(Alignment::topLeft(), Alignment::bottomRight(),
                                                     {{0, color_}, {1, color_.withAlpha(0.6)}})});
  Path caption;
  // Runs from 216 to 324 degrees, left to right over the top. With r = 56 its radius is 34, well
  // inside the stroke's inner edge at 51.
  caption.arc(c.x, c.y, r - 22, M_PI * 1.2, M_PI * 1.8);
  drawTextOnPath(canvas, "QUELVO",
                 TextStyle{.size = 11.0, .weight = FontWeight::bold, .color = color_}, caption);
}

// The cast needs old to be a RingPainter too. paints_ is left out because it does not change what
// is drawn.
bool RingPainter::shouldRepaint(const CustomPainter& old) const {
  auto& o = static_cast<const RingPainter&>(old);
  return o.progress_ != progress_ || !(o.color_ == color_);
}

}  // namespace quelvo::sample
