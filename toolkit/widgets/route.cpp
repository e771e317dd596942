/*
 * Carries one navigator entry from its push to its result: it is installed with a duration, drawn
 * through its animation, asked whether it may pop, and completed once. buildEntry provides a
 * RouteRef around the page, which is how code inside the page finds its route again. PopScope uses
 * that to register a gate, and willPop and popped report the outcome to the gates. A barrier tap
 * or a sheet drag never closes the route directly but asks the navigator to pop it.
 */
#include "widgets/route.h"

#include <algorithm>

#include "widgets/basic.h"
#include "widgets/inherited.h"
#include "widgets/navigator.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// Comparable by pointer, so two refs are equal exactly when they name the same route.
struct RouteRef {
  Route* route = nullptr;
  bool operator==(const RouteRef&) const = default;
};

int g_routeSerial = 0;
constexpr double kSheetDismissVelocity = 700;  // px/s downwards
constexpr double kSheetDismissFraction = 0.5;  // of the sheet's height

// v is the transition's progress and drives the opacity, so the dimming follows the route in and
// out. A tap counts only while the route is current: one that lands during the exit, or while
// another route lies on top, pops nothing.
Widget barrier(Route& r, double v) {
  GestureOptions g;
  g.key = Key("modal-barrier");
  g.label = r.barrierLabel;
  Route* self = &r;
  g.onTap = [self] {
    if (!self->barrierDismissible || !self->isCurrent()) return;
    if (auto* nav = self->navigator()) nav->pop();
  };
  g.child = DecoratedBox(BoxDecoration{.color = r.barrierColor.withOpacity(v)});
  // A barrier nobody named is no control to a screen reader: the route has its own way out.
  const bool unnamed = r.barrierLabel.empty();
  return PositionedFill(ExcludeSemantics(GestureDetector(std::move(g)), unnamed));
}

// The sheet's body: follows a drag downwards and dismisses past half its height or on a fling.
class ModalSheetWidget : public StatefulWidget {
 public:
  Route* route = nullptr;
  double v = 1;
  // The height limit in pixels; the sheet also starts its slide this far down.
  double cap = 0;
  Widget child;
  std::unique_ptr<StateBase> createState() const override;
};

class ModalSheetState : public State<ModalSheetWidget> {
 public:
  Widget build(BuildContext& context) override {
    const auto& w = widget();
    const auto& media = mediaOf(context);
    const auto& theme = themeOf(context);
    Widgets column;
    if (w.route->sheet.showDragHandle)
      column.push_back(Padding(
          EdgeInsets::symmetric(0, 12),
          Container({.key = Key("sheet-drag-handle"),
                     .width = 32,
                     .height = 4,
                     .decoration = BoxDecoration{.color = theme.outline, .stadium = true}})));
    column.push_back(Flexible(w.child));
    Widget body =
        DecoratedBox(BoxDecoration{.color = w.route->sheet.background.value_or(theme.surface),
                                   .radius = BorderRadius::vertical(w.route->sheet.topRadius, 0)},
                     Padding(EdgeInsets::only(0, 0, 0, media.viewInsets.bottom),
                             Column(std::move(column), {.mainAxisSize = MainAxisSize::min})),
                     Key("modal-sheet"));
    GestureOptions g;
    g.opaque = true;
    g.child = std::move(body);
    g.onTap = [] {};  // taps on the sheet do not reach the barrier
    if (w.route->sheet.enableDrag) {
      g.dragAxis = GestureHandlers::DragAxis::vertical;
      // Upward movement only takes back an earlier downward drag: 10 down and then 30 up leaves 0,
      // so the sheet never rises above its resting place.
      g.onDragUpdate = [this](Offset d) { setState([&] { drag_ = std::max(0.0, drag_ + d.y); }); };
      g.onDragEnd = [this](Offset vel) {
        // Without a mounted element the height counts as 0, which switches the distance test off
        // and leaves the velocity test alone.
        double h = mounted() ? this->context().globalRect().height : 0;
        Route* r = widget().route;
        // A sheet 400 px high goes once it was dragged more than 200 px, or at any distance when
        // released faster than 700 px/s. drag_ keeps its value on this path, so the exit slide
        // starts where the finger left the sheet.
        if (vel.y > kSheetDismissVelocity || (h > 0 && drag_ > h * kSheetDismissFraction)) {
          if (r->isCurrent() && r->navigator()) r->navigator()->pop();
          return;
        }
        setState([&] { drag_ = 0; });
      };
    }
    // With cap 500, v 0.25 and no drag the sheet sits 375 px below its resting place.
    return Transform(
        {.translate = {0, (1 - w.v) * w.cap + drag_}, .child = GestureDetector(std::move(g))});
  }

 private:
  double drag_ = 0;
};

std::unique_ptr<StateBase> ModalSheetWidget::createState() const {
  return std::make_unique<ModalSheetState>();
}

class PopScopeState : public State<PopScopeWidget> {
 public:
  // Moves the gate when the enclosing route changes and does nothing when it is the same one. The
  // gate's callbacks read widget() at the time of the call, so new options apply without
  // registering again.
  void didChangeDependencies() override {
    Route* r = routeOf(context());
    if (r == route_) return;
    unregister();
    route_ = r;
    if (!route_) return;
    gate_ = route_->addPopGate({[this] { return !widget().o.canPop || widget().o.canPop(); },
                                [this](bool didPop) {
                                  if (auto fn = widget().o.onPopInvoked) fn(didPop);
                                }});
    keep_ = route_->weak_from_this();
  }
  void dispose() override { unregister(); }
  Widget build(BuildContext&) override { return widget().o.child; }

 private:
  void unregister() {
    // route_ is a plain pointer, so the weak reference must confirm that the route still lives. If
    // it is gone, its gates went with it.
    if (route_ && !keep_.expired()) route_->removePopGate(gate_);
    route_ = nullptr;
  }
  Route* route_ = nullptr;
  std::weak_ptr<Route> keep_;
  int gate_ = -1;
};

}  // namespace

Route::Route(RouteSettings settings, RouteKind kind, BuildFn builder)
    : settings_(std::move(settings)),
      kind_(kind),
      builder_(std::move(builder)),
      entryKey_("route-" + std::to_string(++g_routeSerial)) {}

// Whoever awaits the result of a route that was never completed gets an empty value; after an
// earlier complete this does nothing.
Route::~Route() { complete({}); }

bool Route::isActive() const { return navigator_ && !exiting && navigator_->contains(*this); }
bool Route::isCurrent() const { return navigator_ && !exiting && navigator_->current() == this; }
bool Route::isFirst() const {
  if (!navigator_ || exiting) return false;
  auto rs = navigator_->routes();
  return !rs.empty() && rs.front().get() == this;
}

void Route::install(NavigatorState* nav, Duration d) {
  navigator_ = nav;
  animation_.setDuration(d);
}

void Route::complete(std::any value) {
  if (completed_) return;
  // Set before the result is delivered, so a nested call is ignored and the first value stands.
  completed_ = true;
  result_.complete(std::move(value));
}

int Route::addPopGate(PopGate g) {
  // Ids count up from 0 and are not reused, so a stale id cannot remove a later gate.
  int id = nextGate_++;
  gates_.emplace_back(id, std::move(g));
  return id;
}

void Route::removePopGate(int id) {
  gates_.erase(
      std::remove_if(gates_.begin(), gates_.end(), [id](auto& p) { return p.first == id; }),
      gates_.end());
}

// Asks every gate even after one refused. Only a refusal is announced here; a pop that goes ahead
// is announced by popped.
bool Route::willPop() {
  bool ok = true;
  for (auto& [id, g] : gates_)
    if (g.canPop && !g.canPop()) ok = false;
  if (!ok) {
    // Handlers may add or remove gates while they run, so the loop walks a copy.
    auto gates = gates_;
    for (auto& [id, g] : gates)
      if (g.onPopInvoked) g.onPopInvoked(false);
  }
  return ok;
}

void Route::popped() {
  auto gates = gates_;
  for (auto& [id, g] : gates)
    if (g.onPopInvoked) g.onPopInvoked(true);
}

Widget Route::buildTransition(BuildContext& context, double v) {
  // Created once and reused on every animation tick.
  if (!body_) body_ = Builder(builder_);
  Widget body = body_;
  const auto& media = mediaOf(context);
  switch (kind_) {
    case RouteKind::page:
      return body;
    case RouteKind::slide: {
      double t = Curves::fastOutSlowIn(v);
      // At t 0.25 on a window 400 px wide the page is drawn 300 px to the right.
      return Transform({.translate = {(1 - t) * media.size.width, 0}, .child = body});
    }
    case RouteKind::fade:
      return Opacity(Curves::easeOut(v), body);
    case RouteKind::dialog:
      return Stack(
          {barrier(*this, v),
           Center(Opacity(Curves::easeOut(v),
                          Transform({.scale = 0.9 + 0.1 * Curves::easeOut(v), .child = body})))},
          {.fit = StackFit::expand});
    case RouteKind::bottomSheet: {
      double fraction =
          sheet.scrollControlled ? sheet.maxHeightFraction : SheetStyle::kDefaultFraction;
      // The keyboard inset is added because the sheet's body pads its bottom by the same amount. A
      // window of 800 with 40 of top padding and a 300 inset gives 760 * 9/16 + 300 = 727.5.
      double cap =
          std::max(0.0, media.size.height - media.padding.top) * fraction + media.viewInsets.bottom;
      auto w = std::make_shared<ModalSheetWidget>();
      w->route = this;
      w->v = Curves::easeOutCubic(v);
      w->cap = cap;
      w->child = body;
      return Stack(
          {barrier(*this, v), Align({.alignment = Alignment::bottomCenter(),
                                     .child = ConstrainedBox({.maxHeight = cap, .child = w})})},
          {.fit = StackFit::expand});
    }
  }
  return body;
}

Widget Route::buildEntry() {
  // The builder holds a shared pointer, so the route outlives its removal from the stack for as
  // long as this widget is in use.
  auto self = shared_from_this();
  Widget content = ListenableBuilder(animation_, [self](BuildContext& c) {
    return self->buildTransition(c, self->animation_.value());
  });
  content = Semantics({.role = modal() ? SemanticsRole::dialog : SemanticsRole::page,
                       .label = settings_.name,
                       .child = std::move(content)});
  return Provide(RouteRef{this}, IgnorePointer(std::move(content), exiting));
}

Route* routeOf(BuildContext& context) {
  auto* w = context.dependOn<InheritedData<RouteRef>>();
  return w ? w->data.route : nullptr;
}

Route* routeAround(const Element& e) {
  auto* w = e.lookup<InheritedData<RouteRef>>();
  return w ? w->data.route : nullptr;
}

std::unique_ptr<StateBase> PopScopeWidget::createState() const {
  return std::make_unique<PopScopeState>();
}
Widget PopScope(PopScopeOptions options) { return withOptions<PopScopeWidget>(std::move(options)); }

}  // namespace quelvo
