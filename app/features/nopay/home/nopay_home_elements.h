#pragma once
// The trial's small elements on the home page: the protocol pill while the trial owns the tunnel,
// the guest sheet's start row, the trial's location row and heading, the banner action, the
// card's pill button, and a box that reports its child's height.
#include <functional>
#include <optional>
#include <string>

#include "features/nopay/home/nopay_home_view.h"
#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

// The pill's width: label + item + 106, at least 284, at most screen - 32.
double nopayProtocolPillWidth(double labelWidth, double itemWidth, double screenWidth);

struct NopayProtocolPillOptions {
  bool busy = false;
  std::function<void()> onTap;
};
// Keyed "nopay-protocol-pill"; one fixed entry, the product with the premium badge.
Widget NopayProtocolPill(NopayProtocolPillOptions options);

struct NopayPillButtonOptions {
  std::string label;
  std::function<void()> onTap;
  bool autofocus = false;
};
// Keyed "nopay-pill"; a border while it has the focus.
Widget NopayPillButton(NopayPillButtonOptions options);

struct NopayStartRowOptions {
  int64_t minutes = 10;
  std::function<void()> onTap;
  std::optional<std::string> title, caption;
  std::optional<IconData> icon;
};
// Keyed "nopay-start-row", 56 high and at most 420 wide.
Widget NopayStartRow(NopayStartRowOptions options);

// What the trial's row shows, pure.
struct NopayTrialRowFacts {
  std::string title;
  std::optional<std::string> subtitle, entry, note, flag;
  bool split = false;
};
NopayTrialRowFacts nopayTrialRowFacts(const NopayHomeView& view);

struct NopayTrialLocationRowOptions {
  NopayHomeView view;
  std::function<void()> onTap, onGear;
};
// Keyed "nopay-trial-row", 55 high.
Widget NopayTrialLocationRow(NopayTrialLocationRowOptions options);
// The exit's country, and its city with the entry line for a pair route.
Widget NopaySignedInHeading(const NopayHomeView& view);

struct NopayBannerActionOptions {
  int64_t minutes = 10;
  std::function<void()> onTap;
};
// Keyed "nopay-banner-action".
Widget NopayBannerAction(NopayBannerActionOptions options);

// Reports the child's height after the frame that changed it.
Widget NopayMeasured(Widget child, std::function<void(double)> onHeight);

}  // namespace quelvo
