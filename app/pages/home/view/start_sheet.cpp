/*
 * Sizes and draws the start sheet. startSheetStops turns the area and the account state into sheet
 * fractions and paddings, and StartSheetView draws a draggable sheet from them around the caller's
 * rows. When the stops ask for an island, it is laid over the list, and its tap and drag move the
 * sheet through the same controller the sheet was given. Sizes are fractions of the area height,
 * so the stops and the areaHeight passed to the view must come from the same area.
 */
#include "pages/home/view/start_sheet.h"

#include <algorithm>

#include "localization/translations.h"
#include "utils/app_asset.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/snack_bar.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {
constexpr double kGuestActionsBase = 24.7;  // sheet border and island room above the buttons
// The stacked height is two 56-high buttons plus the 12 run spacing that GuestAuthActions puts
// between them.
constexpr double kStackedHeight = 124, kRowHeight = 56;
constexpr double kIslandAspect = 1024.0 / 96.0;
constexpr double kStopSlack = 0.005;

// Below the midpoint of its stops it opens to the top one, else it closes to the bottom one.
void toggleStartSheet(DraggableSheetController* c, double min, double max,
                      const std::function<void()>& onClosed) {
  // Until the controller is attached to a sheet it has no size to toggle from, so the tap does
  // nothing.
  if (!c || !c->attached()) return;
  const double target = startSheetToggleTarget(c->size(), min, max);
  spawn(c->animateTo(target, Duration(300), Curves::easeInOut), "start sheet toggle");
  // Exact comparison works because the target is min or max itself, never a computed value.
  // onClosed runs as soon as the animation has been started, not when it ends, and a drag to the
  // bottom does not call it.
  if (target == min && onClosed) onClosed();
}

// Needs min below max, which holds because the island is drawn only for draggable stops. At a
// width of 400 the picture is 160 wide and 15 high.
Widget StartSheetIsland(Borrowed<DraggableSheetController> controller, Borrowed<FocusNode> focus,
                        double width, double min, double max, double areaHeight,
                        std::function<void()> onClosed) {
  const double w = width * 0.4;
  auto toggle = [controller, min, max, onClosed] {
    toggleStartSheet(controller.get(), min, max, onClosed);
  };
  Widget handle = GestureDetector(
      {.key = Key("home-start-island"),
       .onTap = toggle,
       .dragAxis = GestureHandlers::DragAxis::vertical,
       .onDragUpdate =
           [controller, min, max, areaHeight](Offset d) {
             // The controller is fetched anew at each drag step, as it may have gone or been
             // detached since the build. An area height of 0 is turned away before it is used as a
             // divisor.
             auto* c = controller.get();
             if (!c || !c->attached() || areaHeight <= 0) return;
             // Dragging up gives a negative d.y and so enlarges the sheet: 40 up in an area of 800
             // adds 0.05. The clamp keeps it between the stops.
             c->jumpTo(std::clamp(c->size() - d.y / areaHeight, min, max));
           },
       .mouseCursor = "ns-resize",
       .child = Center(Image({.asset = appAsset("assets/images/buttons/button_drag_3.png"),
                              .width = w,
                              .height = w / kIslandAspect,
                              .fit = BoxFit::fill}))});
  // The drag picture says nothing to a screen reader: the handle says what a press does now.
  BuildFn named = [controller, min, handle, toggle](BuildContext&) {
    auto* c = controller.get();
    const bool open = c && c->attached() && c->size() > min + kStopSlack;
    return Semantics({.role = SemanticsRole::button,
                      .label = tr(open ? "vpn_sheet_handle_close" : "vpn_sheet_handle_open"),
                      .onPress = toggle,
                      .child = handle});
  };
  auto* sheet = controller.get();
  // Listening to the controller rebuilds the label as the sheet moves; without a controller it is
  // built once with the state read as closed.
  handle = sheet ? ListenableBuilder(*sheet, named) : Builder(named);
  return MakeTvFocusable({.child = handle,
                          .onTap = toggle,
                          .radius = 12,
                          .autofocus = false,
                          .focusNode = focus,
                          .semanticLabel = tr("tv_vpn_list")});
}
}  // namespace

double startSheetToggleTarget(double size, double min, double max) {
  return size < (min + max) / 2 ? max : min;
}

// A text scale of 1.25 gives exactly 20 and keeps the buttons side by side; 1.3 gives 20.8 and
// stacks them.
bool guestAuthActionsStacked(double width, double textScale) {
  return width < 340 || 16 * textScale > 20;
}

// The order matters: the button width decides stacking, stacking decides the guest block's height,
// and that height decides the bottom stop, from which the top stop and the flags follow.
StartSheetStops startSheetStops(const StartSheetInput& in) {
  StartSheetStops s;
  // Stands in for an unknown height so that the divisions below stay defined.
  const double h = in.areaHeight > 0 ? in.areaHeight : 1;
  s.bottomAir = std::max(in.bottomPadding, 24.0);
  // An area 390 wide leaves 339.3, just under the 340 limit, so the buttons stack; 400 leaves
  // 349.3 and they share a row.
  s.actionsWidth = std::clamp(in.areaWidth - 2.7 - 48, 0.0, 420.0);
  s.stacked = guestAuthActionsStacked(s.actionsWidth, in.textScale);
  s.actionsHeight = s.stacked ? kStackedHeight : kRowHeight;
  const double guestBlock = kGuestActionsBase + s.bottomAir + s.actionsHeight + in.tvInset;
  // A fold fraction of 0.2 or less, or above 0.7, is ignored and the ordinary sizes apply.
  const bool foldUsable = in.foldFraction && *in.foldFraction > 0.2 && *in.foldFraction <= 0.7;
  if (!in.signedIn) {
    // With a height of 800, no bottom padding and a single row, the block is 24.7 + 24 + 56 =
    // 104.7, so the stop is about 0.131. The trial's own fraction is taken unclamped.
    s.minSize = in.guestSheet ? in.guestSheet->fraction : std::clamp(guestBlock / h, 0.12, 1.0);
  } else if (foldUsable) {
    s.minSize = *in.foldFraction;
  } else if (in.emptyAccount && !in.tv && (in.areaHeight >= 700 || in.inviteBannerRoom == 0)) {
    // With no padding or inset this is 172.7, about 0.216 of an 800-high area. Areas under 700
    // that also keep room for an invite banner fall through to 0.2.
    s.minSize = std::clamp((std::max(in.bottomPadding, 12.0) + 160.7 + in.tvInset) / h, 0.2, 0.34);
  } else {
    s.minSize = 0.2;
  }
  // A fixed sheet has equal stops, which also removes the island and dragging. Otherwise the top
  // is at least 0.8.
  s.maxSize = in.fixed ? s.minSize : std::min(std::max(s.minSize, 0.8), 1.0);
  const bool draggable = s.maxSize > s.minSize + 0.005;
  s.island = in.signedIn && draggable;
  s.scrollable = draggable || in.tv;
  // Half of any height left over goes above the buttons. At 1000 high the 0.12 floor gives 120 for
  // a block of 104.7, so the padding is 7.65 + 22 = 29.65.
  s.topPadding = in.guestSheet ? in.guestSheet->topPad
                               : std::max((in.areaHeight * s.minSize - guestBlock) / 2, 0.0) + 22;
  s.bottomPaddingGuest = in.guestSheet ? in.guestSheet->bottomPad : s.bottomAir;
  s.rowGap = in.guestSheet ? in.guestSheet->gap : 0;
  return s;
}

// Both loads must have finished: until then the account is not called empty, so the "no servers"
// text does not flash up during loading.
bool isEmptyAccount(const StartSheetState& s) {
  return s.signedIn && s.servicesEmpty && !s.hasSavedFree && !s.trialOwnsTunnel &&
         !s.suspendedLoading && !s.suspendedFailed && s.suspendedEmpty && !s.servicesLoading &&
         !s.homeError;
}

// The loading flags are not consulted, so a signed-in account whose lists are still empty is fixed
// from the start and becomes draggable once something turns up.
bool isFixedStartSheet(const StartSheetState& s) {
  if (!s.signedIn) return true;
  return s.servicesEmpty && !s.trialOwnsTunnel && s.suspendedEmpty && !s.suspendedFailed &&
         !s.homeError && !s.tv;
}

Widget GuestAuthActions(double width, bool stacked, std::function<void()> onLogin,
                        std::function<void()> onSignUp) {
  const double inner = std::min(width, 420.0);
  // At the full 420 each button is 204 wide, which with the 12 gap fills the row exactly.
  const double each = stacked ? inner : (inner - 12) / 2;
  TextStyle text{.size = 16.0, .weight = FontWeight::bold};
  Widget login = SizedBox({.width = each,
                           .height = 56,
                           .child = OutlinedButton({.key = Key("home-guest-login"),
                                                    .label = tr("login"),
                                                    .onPressed = std::move(onLogin),
                                                    .foreground = Colors::white,
                                                    .height = 56,
                                                    .expand = true,
                                                    .textStyle = text})});
  Widget signUp = SizedBox({.width = each,
                            .height = 56,
                            .child = FilledButton({.key = Key("home-guest-signup"),
                                                   .label = tr("sign_up"),
                                                   .onPressed = std::move(onSignUp),
                                                   .height = 56,
                                                   .expand = true,
                                                   .textStyle = text})});
  // A notice after a sign-out ("Your account has been deleted.") floats above these.
  return SnackBarKeepClear(Center(SizedBox(
      {.width = inner,
       .child = Wrap({login, signUp},
                     {.spacing = 12, .runSpacing = 12, .alignment = MainAxisAlignment::center})})));
}

// The options are copied into locals because the builder captures by value and runs again after
// this call has returned.
Widget StartSheetView(StartSheetViewOptions o) {
  const StartSheetStops stops = o.stops;
  const bool signedIn = o.signedIn;
  const double tvInset = o.tvInset;
  auto content = std::move(o.content);
  Borrowed<DraggableSheetController> controller = o.controller;
  Borrowed<FocusNode> islandFocus = o.islandFocus;
  const double areaHeight = o.areaHeight;
  std::function<void()> onClosed = o.onClosed;
  return DraggableSheet(
      {.key = Key("home-start-sheet"),
       .initialSize = stops.minSize,
       .minSize = stops.minSize,
       .maxSize = std::max(stops.maxSize, stops.minSize),
       .controller = o.controller,
       .builder = [=](BuildContext&, ScrollController& scroll) {
         Widgets children = content ? content(scroll) : Widgets{};
         Widget list = ListViewChildren(std::move(children), {.controller = &scroll});
         const double radius = signedIn ? 20 : 24;
         Widget body = Padding(EdgeInsets::only(0, 0, 0, tvInset), list);
         if (stops.island) {
           // The lambda takes its copy of body before the assignment, so the stack holds the
           // padded list and not itself. The layout builder supplies the actual width the island
           // is scaled from.
           body = LayoutBuilder([=](BuildContext&, const Constraints& k) {
             return Stack({PositionedFill(body),
                           Positioned({.left = 0,
                                       .top = 8,
                                       .right = 0,
                                       .child = StartSheetIsland(
                                           controller, islandFocus, k.maxWidth, stops.minSize,
                                           stops.maxSize, areaHeight, onClosed)})});
           });
         }
         return DecoratedBox(
             {.color = kStartSheetFill,
              .border = {.width = 1.35, .color = app_colors::hairline},
              .radius = BorderRadius::vertical(radius, 0),
              .shadows = {BoxShadow{
                  .color = Color::argb(0x40000000), .offset = Offset{0, -4}, .blur = 18}}},
             body);
       }});
}

}  // namespace quelvo
