#pragma once
// The small pieces of the Happ connect page: its width classes and sizes, the default routes, the
// link handed to the Happ app, and the private elements its cards are made of.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/happ_sub_link.h"
#include "models/service_location_label.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/element.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo::happ {

// Taken from the width the page body is given. Compact is narrow too, only smaller.
enum class WidthClass { compact, narrow, wide };
inline constexpr double kWideMinWidth = 860;
inline constexpr double kCompactBelowWidth = 385;
inline constexpr double kWideMaxContentWidth = 1080;
inline constexpr double kNarrowMaxContentWidth = 620;
WidthClass widthClassOf(double width);
double sideMarginOf(WidthClass c);

// Used wherever no routes summary says otherwise; the total is not entries times exits.
const std::vector<std::string>& defaultEntryCities();
const std::vector<std::string>& defaultExitCountries();
inline constexpr int64_t kDefaultTotalRoutes = 14;

// The QR box: 152 (dense) or 176 (roomy), at most the panel's width less 48, held in 112..184.
inline constexpr double kQrMinSide = 112;
inline constexpr double kQrMaxSide = 184;
double qrSide(bool roomy, double availableWidth);

// What the QR code shows: the deeplink, else the link itself.
std::string qrContent(const HappSubLink& link);

// The link the page hands to the outside app. The backend's deeplink goes out only when its
// scheme is "happ"; anything else is replaced by "happ://add/" and the link, so a backend value
// never opens a file, a web page or another application this way. None when the result is no
// URI (or there is no link at all).
std::optional<std::string> happAppLink(const HappSubLink& link);

// The device's icon by its OS text, tested in order: "ios"/"iphone" a phone, "ipad" a tablet,
// "android" a smartphone (so "Android TV" is one), "tv" a television, "mac", "win" or "linux" a
// laptop, anything else the generic devices icon.
IconData deviceIcon(const std::string& deviceOs);
// "MMMd" + ", " + "Hm" in the language; "" without a time. timeZone empty: the system's.
std::string formatLastSeen(const std::optional<std::chrono::system_clock::time_point>& time,
                           const std::string& language, const std::string& timeZone = {});
// The three known entry cities (and their aliases) translated; any other code in capitals.
std::string cityChipLabel(const std::string& code);

// The page's colours.
namespace palette {
inline constexpr Color card = app_colors::darkCard;
inline constexpr Color cardBorder = app_colors::darkCardBorder;
inline constexpr Color inset = Color::argb(0xFF0C1526);
inline constexpr Color accent = app_colors::brand;
inline constexpr Color green = signal_colors::activeGreen;
inline constexpr Color red = app_colors::errorRed;
inline constexpr Color muted = Color::argb(0xFF8DA2C4);
inline constexpr Color text = Colors::white;
}  // namespace palette

// ---- elements private to the page ----

// The place text of each selector pill ("Country · City"); pills that would read alike add what
// the home list shows them apart by: the label, else the address, else the service's number.
std::vector<std::string> servicePillTexts(const std::vector<ActiveServicePtr>& services,
                                          const std::vector<ServiceLocationLabel>& labels);

// One service of the selector: flag and its place text; bold and lit while selected.
Widget ServicePill(const ServiceLocationLabel& label, std::string place, bool selected,
                   bool compact, std::function<void()> onTap, Key key);

struct SecondaryActionOptions {
  Key key;
  IconData icon;
  std::string label;
  bool dense = true;
  bool selected = false;
  std::function<void()> onPressed;
};
// An outlined button with an icon and a label of at most two lines, centred.
Widget SecondaryActionButton(SecondaryActionOptions options);

// A city of entry with the flag of "RU".
Widget EntryCityChip(std::string label, Key key = {});
// A country of exit: its code in capitals, after its flag when the code has two letters.
Widget ExitCountryChip(const std::string& code, Key key = {});
// The default routes as chips: the three cities, an arrow, the six countries.
Widget DefaultRoutesChips();

Widget PaywallFeatureRow(IconData icon, std::string text);

// The page's main buttons: a brand-gradient bar with a bolt and one line of label.
Widget BoltButton(Key key, std::string label, bool roomy, std::function<void()> onPressed);

// The link's QR code: error correction L, black modules on white with no margin in the box.
Widget HappQrCode(std::string data, double side, Key key);

}  // namespace quelvo::happ
