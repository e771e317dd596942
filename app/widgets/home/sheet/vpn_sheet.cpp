/*
 * Draws the location sheet: a drag handle above a panel that rests at a minimum, an optional
 * middle and a maximum size. Taps, drags of the handle and presses from TV focus all end in the
 * sheet controller, with the stop to go to chosen by plain functions of the current size. The
 * panel holds one list, whose first item is the header of the selected service and whose later
 * items are controls and the other services. The list scrolls with the controller that the
 * draggable sheet passes to its builder; the state remembers it so that closing the sheet can also
 * return the list to its top.
 */
#include "widgets/home/sheet/vpn_sheet.h"

#include <cmath>

#include "localization/translations.h"
#include "models/service_location_label.h"
#include "services/service_renewal_action.h"
#include "utils/app_asset.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/home/report_height.h"
#include "widgets/home/sheet/selected_location_heading.h"
#include "widgets/home/sheet/sheet_style.h"
#include "widgets/home/sheet/vpn_route_labels.h"
#include "widgets/home/sheet/vpn_route_tile.h"
#include "widgets/home/sheet/vpn_routes_list.h"
#include "widgets/home/sheet/vpn_split_exits_line.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kIslandShare = 0.4;
// Width over height, which fixes the handle's height: a screen 390 wide gives a handle of 156 by
// about 14.6.
constexpr double kIslandAspect = 1024.0 / 96.0;
constexpr double kHandleStrip = 10;
// Kept free on both sides of the heading, so it stays centred and clear of the gear: a 44 px
// button set 6 px from the edge takes 50.
constexpr double kGearRoom = 52;
constexpr uint32_t kPanelFill = 0xFF0E1A30;
constexpr uint32_t kPanelBorder = 0x2EFFFFFF;

std::vector<double> stopsOf(double minSize, std::optional<double> midSize, double maxSize) {
  std::vector<double> stops{minSize};
  if (vpnSheetTwoStops(midSize, maxSize)) stops.push_back(*midSize);
  stops.push_back(maxSize);
  return stops;
}

// Needs at least one stop. A tie goes to the lower one, because only a strictly smaller distance
// replaces the best: 0.5 between 0.25 and 0.75 gives 0.25.
size_t nearestStop(const std::vector<double>& stops, double at) {
  size_t best = 0;
  for (size_t i = 1; i < stops.size(); ++i)
    if (std::abs(stops[i] - at) < std::abs(stops[best] - at)) best = i;
  return best;
}

// An empty group still yields a box carrying the key, so the key can be found whether or not there
// are views.
Widget extras(const Widgets& views, Key key = {}) {
  if (views.empty()) return SizedBox({.key = std::move(key), .width = 0.0, .height = 0.0});
  return Column(views, {.key = std::move(key),
                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min});
}

BoxDecoration panelDecoration() {
  return BoxDecoration{
      .color = Color::argb(kPanelFill),
      .border = {1, Color::argb(kPanelBorder)},
      .radius = BorderRadius::vertical(24, 0),
      .shadows = {BoxShadow{.color = Color::argb(0x66000000), .offset = {0, -4}, .blur = 18}}};
}

}  // namespace

// True when the sheet has two open stops, the middle and the maximum. A middle within 0.005 of the
// maximum is dropped, as moving between them would hardly show.
bool vpnSheetTwoStops(std::optional<double> midSize, double maxSize) {
  return midSize && maxSize - *midSize > 0.005;
}

// With stops 0.2, 0.5 and 0.9, a press at 0.2 opens to 0.5. From 0.5 a plain press closes to 0.2,
// while cycle goes on to 0.9 and from there back to 0.2. Without a middle stop both ways alternate
// between 0.2 and 0.9. The slack lets a size slightly off a stop count as being on it.
double vpnSheetToggleTarget(double cur, double minSize, std::optional<double> midSize,
                            double maxSize, bool cycle) {
  const bool three = vpnSheetTwoStops(midSize, maxSize);
  if (cur <= minSize + kSheetStopSlack) return three ? *midSize : maxSize;
  if (cycle) {
    if (!three) return minSize;
    return cur >= maxSize - kSheetStopSlack ? minSize : maxSize;
  }
  return minSize;
}

// A slow release settles at the stop nearest to the current size. A fling ignores that size and
// moves one stop from where the drag began, so a short, quick swipe is enough to change stops.
double vpnSheetSnapTarget(double current, std::optional<double> dragStart, double velocity,
                          double minSize, std::optional<double> midSize, double maxSize) {
  const auto stops = stopsOf(minSize, midSize, maxSize);
  long index = static_cast<long>(nearestStop(stops, current));
  if (dragStart && std::abs(velocity) > kSheetFlingVelocity) {
    // Positive velocity points down the screen and so towards a smaller size. With stops 0.2, 0.5
    // and 0.9, an upward fling begun at 0.5 goes to 0.9; one begun at 0.9 would leave the range
    // and is clamped back to 0.9.
    index = static_cast<long>(nearestStop(stops, *dragStart)) + (velocity >= 0 ? -1 : 1);
    index = std::clamp(index, 0L, static_cast<long>(stops.size()) - 1);
  }
  return stops[static_cast<size_t>(index)];
}

namespace {

class VpnSheetState : public State<VpnSheet> {
 public:
  void initState() override { _syncSnapSizes(); }
  void didUpdateWidget(const VpnSheet&) override { _syncSnapSizes(); }

  Widget build(BuildContext&) override {
    const auto& o = widget().o;
    // Listens to pointer movement over the whole sheet without being opaque, and reports vertical
    // steps of at least 1, so sideways movement does not count as a drag by the user.
    return GestureDetector(
        {.onPointerMove =
             [this](Offset d) {
               if (std::abs(d.y) >= 1)
                 if (auto fn = widget().o.onUserDrag) fn();
             },
         .opaque = false,
         .child = DraggableSheet({.key = Key("vpn-sheet"),
                                  .initialSize = o.minSize,
                                  .minSize = o.minSize,
                                  .maxSize = o.maxSize,
                                  .snap = true,
                                  .snapSizes = snapSizes_.value_or(std::vector<double>{}),
                                  .controller = o.controller,
                                  .builder = [this](BuildContext& c, ScrollController& sc) {
                                    return content(c, sc);
                                  }})});
  }

 private:
  // Hands the draggable sheet its middle stop by the same test the toggle and snap functions use,
  // so all three agree on where the sheet may rest. The empty state stands for no middle stop.
  void _syncSnapSizes() {
    const auto& o = widget().o;
    std::optional<std::vector<double>> next;
    if (vpnSheetTwoStops(o.midSize, o.maxSize)) next = std::vector<double>{*o.midSize};
    if (next != snapSizes_) snapSizes_ = std::move(next);
  }

  Widget content(BuildContext& context, ScrollController& sc) {
    const auto& o = widget().o;
    // Kept for _toggle, which must scroll this list but is called from outside the builder.
    list_ = &sc;
    if (auto fn = o.onScrollController) fn(sc);
    const Size screen = mediaOf(context).size;
    const bool shortScreen = screen.height < kCompactScreenHeight;
    // Compact means a short screen or the owner's hint; tight needs both and takes a little more
    // off the space above the heading.
    const bool compact = shortScreen || o.compactHint;
    const bool tight = o.compactHint && shortScreen;
    const bool tiny = screen.height < kTinyScreenHeight;
    // With a single route the header already shows the service, so the list is told to leave out
    // the selected row.
    const bool single = o.data.routes().size() == 1;

    Widgets collapsed;
    // Here the strip alone stands for the collapsed sheet. It takes the handle key, which is why
    // the header further down is keyed as a heading in this case.
    if (o.handleOnly)
      collapsed.push_back(
          handleSemantics(GestureDetector({.key = Key("vpn-sheet-a-handle"),
                                           .onTap = [this] { _toggle(); },
                                           .child = SizedBox({.height = kHandleStrip})})));
    Widgets top;
    if (!compact)
      for (const auto& h : o.data.listHeader) top.push_back(h);
    for (const auto& n : o.data.notices) top.push_back(n);
    top.push_back(header(context, o.handleOnly ? "vpn-sheet-a-heading" : "vpn-sheet-a-handle",
                         compact, tight));
    // On tiny screens the extras move below the measured part, so they add nothing to the reported
    // collapsed height.
    if (!tiny) top.push_back(extras(o.data.activeExtras));
    top.push_back(SizedBox({.key = Key("vpn-sheet-a-bottom-air"), .height = 0.0}));
    collapsed.push_back(hideWhenCollapsed(
        o.handleOnly, Column(top, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min})));
    Widget collapsedPart =
        ReportHeight(Column(collapsed, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min}),
                     o.data.onCollapsedHeight, Key("vpn-sheet-a-collapsed"));

    // Order matters: the list keeps its first item visible while the sheet is down and hides the
    // others. The collapsed part must therefore come first and stay a single widget.
    Widgets head{collapsedPart};
    if (tiny) head.push_back(extras(o.data.activeExtras));
    head.push_back(extras(o.data.activeControls, Key("vpn-sheet-active-controls")));

    Widget list = MakeVpnRoutesList({.sheetController = o.controller,
                                     .minSize = o.minSize,
                                     .data = compact ? o.data : o.data.copyWith(),
                                     .onSelect =
                                         [this](const ActiveServicePtr& s) {
                                           if (auto fn = widget().o.data.onSelect) fn(s);
                                           // Picking a row happens on an open sheet, where a plain
                                           // toggle leads to the minimum, so this closes it.
                                           _toggle();
                                         },
                                     .scrollController = &sc,
                                     .head = head,
                                     .hideSelected = single});

    // The bottom inset is padding inside the decorated panel, so the panel's fill reaches down
    // behind it while the list ends above.
    Widget panel =
        Container({.padding = EdgeInsets::only(0, 0, 0, o.data.bottomInset + o.extraBottom),
                   .decoration = panelDecoration(),
                   .clip = true,
                   .child = list});
    return Column({island(screen.width), Expanded(panel)},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch});
  }

  Widget island(double width) {
    const auto& o = widget().o;
    const double w = width * kIslandShare;
    Widget handle = GestureDetector(
        {.key = Key("vpn-sheet-island"),
         .onTap = [this] { _toggle(); },
         .dragAxis = GestureHandlers::DragAxis::vertical,
         .onDragStart =
             [this](Offset) {
               auto* c = widget().o.controller.get();
               // A detached controller leaves no start size, and the snap then falls back to the
               // nearest stop even for a fling.
               dragStartSize_ =
                   c && c->attached() ? std::optional<double>(c->size()) : std::nullopt;
             },
         .onDragUpdate =
             [this](Offset d) {
               const auto& wo = widget().o;
               auto* c = wo.controller.get();
               if (!c || !c->attached() || wo.availableHeight <= 0) return;
               // Turns pixels into a share of the available height, with the sign reversed because
               // dragging down shrinks the sheet: 40 px down of 800 takes 0.05 off. The test above
               // also guards this division.
               c->jumpTo(std::clamp(c->size() - d.y / wo.availableHeight, wo.minSize, wo.maxSize));
             },
         .onDragEnd = [this](Offset v) { _snapNearest(v.y); },
         .mouseCursor = "ns-resize",
         .child = Center(Image({.asset = appAsset("assets/images/buttons/button_drag_3.png"),
                                .width = w,
                                .height = w / kIslandAspect,
                                .fit = BoxFit::fill}))});
    // A press through TV focus cycles, so the middle and the maximum can both be reached without
    // dragging; a tap on the handle only opens or closes.
    return MakeTvFocusable({.child = handleSemantics(handle),
                            .onTap = [this] { _toggle(true); },
                            .radius = 12,
                            .autofocus = false,
                            .focusNode = o.islandFocus,
                            .semanticLabel = tr("tv_vpn_list")});
  }

  // An icon alone says nothing to a screen reader: the handle says what a press does now.
  Widget handleSemantics(Widget handle) {
    BuildFn draw = [this, handle](BuildContext&) {
      const auto& wo = widget().o;
      auto* c = wo.controller.get();
      const bool open = c && c->attached() && c->size() > wo.minSize + kSheetStopSlack;
      return Semantics({.role = SemanticsRole::button,
                        .label = tr(open ? "vpn_sheet_handle_close" : "vpn_sheet_handle_open"),
                        .onPress = [this] { _toggle(); },
                        .child = handle});
    };
    // Redrawn with each controller notification, so the label follows the size. Without a
    // controller there is nothing to follow, and the handle reads as closed.
    if (auto* c = widget().o.controller.get()) return ListenableBuilder(*c, draw);
    return Builder(draw);
  }

  Widget hideWhenCollapsed(bool hide, Widget child) {
    // The child is hidden at the minimum size only for a sheet that shows just its handle there;
    // otherwise it passes through unwrapped.
    if (!hide) return child;
    Borrowed<DraggableSheetController> controller = widget().o.controller;
    auto* c = controller.get();
    if (!c) return Visibility({.visible = false, .child = child});
    const double min = widget().o.minSize;
    // The controller may go first: the builder then reads it as gone and hides.
    return ListenableBuilder(*c, [controller, min, child](BuildContext&) {
      auto* now = controller.get();
      // Uses the same slack as the list, so the header appears at the size where the list stops
      // counting as collapsed. Unlike the list's rows, the hidden child is not asked to keep its
      // size.
      const bool shown = now && now->attached() && now->size() > min + kCollapsedSlack;
      return Visibility({.visible = shown, .child = child});
    });
  }

  Widget header(BuildContext& context, const std::string& keyText, bool compact, bool tight) {
    const auto& o = widget().o;
    const auto route = o.data.selectedRoute();
    // With nothing selected the header is a prompt, and tapping it opens the sheet to choose from.
    if (!route)
      return Padding(
          EdgeInsets::symmetric(16, compact ? 10 : 16),
          GestureDetector(
              {.key = Key("vpn-sheet-a-pick"),
               .onTap = [this] { _toggle(); },
               .child = Text(tr("please_select_location"),
                             {.style = sheetText(Colors::white, 18, FontWeight::semiBold),
                              .align = TextAlign::center})}));
    auto* c = o.controller.get();
    const double width = mediaOf(context).size.width;
    // The route and the layout flags are fixed when the header is built, while the connection
    // state, notices and callbacks are read from the widget at each draw.
    BuildFn draw = [this, route = *route, keyText, compact, tight, width](BuildContext& ctx) {
      const auto& wo = widget().o;
      auto* ctl = wo.controller.get();
      const bool expanded = ctl && ctl->attached() && ctl->size() > wo.minSize + kSheetStopSlack;
      const VpnRouteLabels labels(route, ctx);
      const auto location = serviceLocationLabel(*route.service, Translations::language());
      Widgets column{SelectedLocationHeading({.key = Key(keyText),
                                              .titleSize = compact || width < 420 ? 20.0 : 24.0,
                                              .label = location,
                                              .fallbackTitle = location.name,
                                              .onTap = [this] { _toggle(); },
                                              .expanded = expanded})};
      // The badge row shows for known exits or for the split tag; either is enough. The chip loop
      // below skips that tag, so it is not shown twice.
      const bool exits = route.splitExits && !route.splitExits->rowExits().empty();
      if (exits || labels.hasTag("split"))
        column.push_back(VpnSplitBadgeRow(route.splitExits, true));
      Widgets wrap{VpnStateDot({.key = Key("vpn-sheet-state"),
                                .connected = wo.data.connected,
                                .connecting = wo.data.connecting})};
      // What the selected VPN's "Payment issue" or "Expires in" says is resolved by renewing it.
      const ActiveServicePtr service = route.service;
      // Renewing needs a service that can be managed here and is not free. Other services still
      // show the same tags, but as plain chips.
      const bool renewable = service && service->canManageInQuelvo() && !service->isFree();
      for (const auto& t : labels.tags) {
        if (t.kind == "split") continue;
        const bool renews = renewable && (t.kind == "payment" || t.kind == "expiring");
        // An empty function makes VpnTagChip return a chip without a press. The renewal is a task
        // that outlasts the press, so it is spawned rather than awaited.
        wrap.push_back(VpnTagChip(t, renews ? std::function<void()>([this, service] {
                                    spawn(_renew(service), "renewal from its tag");
                                  })
                                            : std::function<void()>()));
      }
      const auto meta = labels.meta(true, false);
      // Joined without measuring, unlike VpnMeta: the text is one more child of the Wrap, next to
      // the dot and the chips.
      if (!meta.empty())
        wrap.push_back(
            Text(vpnMetaJoined(meta), {.key = Key("vpn-sheet-meta"),
                                       .style = sheetText(Color::argb(sheet_colors::kMeta), 12),
                                       .align = TextAlign::center}));
      column.push_back(Padding(
          EdgeInsets::only(0, 6, 0, 0),
          Wrap(wrap, {.spacing = 8, .runSpacing = 4, .alignment = MainAxisAlignment::center})));
      for (const auto& n : wo.data.noticesFor(route))
        column.push_back(Padding(EdgeInsets::only(0, 6, 0, 0), n));
      const double top = tight ? 4 : compact ? 8 : 12;
      // The gear lies over the stack instead of beside the column, so it does not push the heading
      // off centre.
      return Stack({Padding(EdgeInsets::only(kGearRoom, top, kGearRoom, 0),
                            Column(column, {.crossAxisAlignment = CrossAxisAlignment::center,
                                            .mainAxisSize = MainAxisSize::min})),
                    Positioned({.top = compact ? 10.0 : 14.0,
                                .right = 6.0,
                                .child = VpnGearButton(
                                    [this, s = route.service] {
                                      if (auto fn = widget().o.data.onSettings) fn(s);
                                    },
                                    "vpn-sheet-active-gear")})});
    };
    if (!c) return Builder(draw);
    return ListenableBuilder(*c, draw);
  }

  // A failed payment is paid once even when a subscription bills the VPN.
  Task<void> _renew(ActiveServicePtr service) {
    // The service pointer is a by-value parameter, so the coroutine holds it across the await.
    // isCurrent tests alive before mounted(), since the state itself may be gone by the time it is
    // asked.
    const Alive alive = this->alive();
    Task<void> opening = ServiceRenewalAction::openPage(
        &context(), service->id, std::nullopt,
        {.forcePay = !service->billingIssue.empty(),
         .isCurrent = [this, alive]() -> std::optional<bool> { return alive && mounted(); }});
    co_await opening;
  }

  void _toggle(bool cycle = false) {
    const auto& o = widget().o;
    auto* c = o.controller.get();
    if (!c || !c->attached()) return;
    const double target = vpnSheetToggleTarget(c->size(), o.minSize, o.midSize, o.maxSize, cycle);
    const bool collapsing = target <= o.minSize + kCollapsedSlack;
    // The list goes to its top before the sheet shrinks, so the collapsed part is what remains in
    // view.
    if (collapsing)
      if (auto* l = list_.get(); l && l->attached()) l->jumpTo(0);
    // The animation is started and not awaited, so onCollapsed below is called while the sheet is
    // still moving.
    spawn(c->animateTo(target, kSheetToggleDuration, Curves::easeOut), "vpn sheet toggle");
    if (collapsing)
      if (auto fn = o.onCollapsed) fn();
  }

  void _snapNearest(double velocity) {
    const auto& o = widget().o;
    auto* c = o.controller.get();
    if (!c || !c->attached()) return;
    const double target =
        vpnSheetSnapTarget(c->size(), dragStartSize_, velocity, o.minSize, o.midSize, o.maxSize);
    // Cleared after use, so the start of one drag cannot steer a later snap.
    dragStartSize_.reset();
    spawn(c->animateTo(target, kSheetSnapDuration, Curves::easeOut), "vpn sheet snap");
  }

  std::optional<std::vector<double>> snapSizes_;
  std::optional<double> dragStartSize_;
  // Borrowed, because the draggable sheet supplies it. It is empty until the first content call,
  // so it is checked before use.
  Borrowed<ScrollController> list_;
};

}  // namespace

std::unique_ptr<StateBase> VpnSheet::createState() const {
  return std::make_unique<VpnSheetState>();
}

Widget MakeVpnSheet(VpnSheetOptions options) {
  return widgetWithOptions<VpnSheet>(std::move(options));
}

}  // namespace quelvo
