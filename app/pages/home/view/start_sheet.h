#pragma once
// The start sheet: the bottom sheet of a guest and of an account without services. Its stops and
// paddings are a pure function of the area and the home state; the builder draws it.
#include <functional>
#include <optional>

#include "widgets/draggable_sheet.h"
#include "widgets/element.h"
#include "widgets/focus.h"
#include "widgets/trial_home_hooks.h"

namespace quelvo {

inline constexpr double kStartSheetOpen = 0.6;

// The trial's own sizing of the guest sheet.
using GuestSheetSizing = NopayGuestSheetSizes;

// Where a tap on the start sheet's grab island moves it.
double startSheetToggleTarget(double size, double min, double max);

struct StartSheetInput {
  double areaWidth = 0;
  double areaHeight = 0;
  double bottomPadding = 0;  // the device's bottom view padding
  double tvInset = 0;
  double textScale = 1;
  bool tv = false;
  bool signedIn = false;
  bool emptyAccount = false;
  bool fixed = false;
  std::optional<double> foldFraction;
  std::optional<GuestSheetSizing> guestSheet;
  double inviteBannerRoom = 0;
};

// The start sheet's fill, also under its rows when suspended services extend it.
inline constexpr Color kStartSheetFill = Color::rgb(0x0E1A30);

struct StartSheetStops {
  double bottomAir = 0;
  double actionsWidth = 0;
  bool stacked = false;
  double actionsHeight = 0;
  double minSize = 0;
  double maxSize = 0;
  bool island = false;      // the grab island shows
  bool scrollable = false;  // the list scrolls
  double topPadding = 0;    // guest content
  double bottomPaddingGuest = 0;
  double rowGap = 0;  // under the trial's start row
};

bool guestAuthActionsStacked(double width, double textScale);
StartSheetStops startSheetStops(const StartSheetInput& in);

// Whether the home state is an empty account, and whether the start sheet is fixed.
struct StartSheetState {
  bool signedIn = false;
  bool servicesEmpty = true;
  bool hasSavedFree = false;
  bool trialOwnsTunnel = false;
  bool suspendedLoading = true;
  bool suspendedFailed = false;
  bool suspendedEmpty = true;
  bool servicesLoading = true;
  bool homeError = false;
  bool tv = false;
};
bool isEmptyAccount(const StartSheetState& s);
bool isFixedStartSheet(const StartSheetState& s);

struct StartSheetViewOptions {
  StartSheetStops stops;
  Borrowed<DraggableSheetController> controller;
  bool signedIn = false;
  double areaHeight = 0;
  double tvInset = 0;
  // The content of the sheet, given the list's scroll controller.
  std::function<Widgets(ScrollController&)> content;
  // The grab island's TV focus (labelled "tv_vpn_list"); its tap toggles between the stops.
  Borrowed<FocusNode> islandFocus;
  // The island's tap closed the sheet.
  std::function<void()> onClosed;
};
Widget StartSheetView(StartSheetViewOptions options);

// The guest's "login" and "sign_up" buttons.
Widget GuestAuthActions(double width, bool stacked, std::function<void()> onLogin,
                        std::function<void()> onSignUp);

class HomePageState;
class HomeSheetContents;
struct StartSheetContentArgs {
  StartSheetStops stops;
  bool signedIn = false;
  bool empty = false;  // the empty account
  double width = 0;
  double screenHeight = 0;
  double bottomInset = 0;
  bool wide = false;
  std::function<void()> onSourcePicked;  // the sheet opens to its top
};
// The start sheet's rows for the account's state.
Widgets homeStartSheetContent(HomePageState* home, HomeSheetContents& contents,
                              const StartSheetContentArgs& args);

}  // namespace quelvo
