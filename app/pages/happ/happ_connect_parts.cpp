/*
 * Turns widths, subscription links, device texts and service lists into the values and small
 * widgets that the Happ page's cards are built from. It holds no state of the page: everything
 * comes in as an argument, and taps leave through the callbacks passed in. Raw codes and links go
 * through the text helpers first, and the builders then use the checked result, for instance to
 * decide whether a flag is drawn. The default route lists feed the same chip builders that take
 * single codes, so both kinds of chip look alike.
 */
#include "pages/happ/happ_connect_parts.h"

#include <glib.h>

#include <algorithm>

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "widgets/auth/qr_code_view.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/pressable.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/icon_mark.h"

namespace quelvo::happ {
namespace {

constexpr const char* kHappScheme = "happ";
constexpr const char* kHappAddPrefix = "happ://add/";
constexpr double kQrDenseSide = 152;
constexpr double kQrRoomySide = 176;
constexpr double kQrPanelPadding = 48;

// Changes ASCII letters only and ignores the locale, so "i" becomes "I" under a Turkish locale
// too, and the bytes of UTF-8 letters stay as they are.
std::string upperAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_toupper(c)); });
  return text;
}

// The size is tested first, so code[0] and code[1] are read only when they exist. "ru" passes;
// "mow" and "R1" do not, nor does a single Cyrillic letter, which is two bytes long but not ASCII.
bool twoLetters(const std::string& code) {
  return code.size() == 2 && g_ascii_isalpha(code[0]) && g_ascii_isalpha(code[1]);
}

// GLib accepts only an absolute URI here, so text without a scheme fails even when it would do as
// a relative path.
bool isUri(const std::string& text) {
  return !text.empty() && g_uri_is_valid(text.c_str(), G_URI_FLAGS_NONE, nullptr);
}

bool hasHappScheme(const std::string& text) {
  // GLib returns a newly allocated string, or null when the text has no scheme. The comparison
  // must come before g_free, which accepts null. Case is ignored, so "HAPP:" counts as well.
  char* scheme = g_uri_parse_scheme(text.c_str());
  const bool happ = scheme != nullptr && g_ascii_strcasecmp(scheme, kHappScheme) == 0;
  g_free(scheme);
  return happ;
}

Widget chipBox(Widgets children, Key key) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::symmetric(9, 5),
       .decoration =
           BoxDecoration{
               .color = palette::inset, .border = {1, palette::cardBorder}, .stadium = true},
       .child = Row(std::move(children), {.mainAxisSize = MainAxisSize::min, .spacing = 5})});
}

Widget chipText(std::string text) {
  return Text(std::move(text),
              {.style = {.size = 12.0, .weight = FontWeight::semiBold, .color = palette::text},
               .maxLines = 1});
}

}  // namespace

// Both limits belong to the larger class: 860 is wide and 859 narrow, 385 is narrow and 384
// compact.
WidthClass widthClassOf(double width) {
  if (width >= kWideMinWidth) return WidthClass::wide;
  if (width < kCompactBelowWidth) return WidthClass::compact;
  return WidthClass::narrow;
}

double sideMarginOf(WidthClass c) {
  switch (c) {
    case WidthClass::wide:
      return 32;
    case WidthClass::compact:
      return 12;
    case WidthClass::narrow:
      return 16;
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler that checks
  // enum switches can point out a newly added class.
  return 16;
}

// Built once on first use and kept until the program ends, so callers may hold the reference. The
// codes are in the form cityChipLabel translates.
const std::vector<std::string>& defaultEntryCities() {
  static const std::vector<std::string> cities{"mow", "led", "ovb"};
  return cities;
}

const std::vector<std::string>& defaultExitCountries() {
  static const std::vector<std::string> countries{"DE", "NL", "FI", "US", "TR", "RU"};
  return countries;
}

// The clamp comes last, so the lower bound wins over the panel. Roomy with a width of 220 gives
// min(176, 172) = 172; with a width of 150 it gives 102, raised to 112, which is more than the
// width less the padding.
double qrSide(bool roomy, double availableWidth) {
  const double side =
      std::min(roomy ? kQrRoomySide : kQrDenseSide, availableWidth - kQrPanelPadding);
  return std::clamp(side, kQrMinSide, kQrMaxSide);
}

// A non-empty deeplink is returned exactly as it is; happUrl is read only when there is none.
std::string qrContent(const HappSubLink& link) {
  return link.happDeeplink.empty() ? link.happUrl : link.happDeeplink;
}

std::optional<std::string> happAppLink(const HappSubLink& link) {
  std::string appLink =
      link.happDeeplink.empty() ? std::string(kHappAddPrefix) + link.happUrl : link.happDeeplink;
  // A link built above from happUrl starts with the prefix and so passes. Only a backend deeplink
  // with another scheme, or with none, enters this branch; it is then dropped and the link is
  // rebuilt from happUrl. With happUrl empty there is nothing to rebuild from, hence no result.
  if (!hasHappScheme(appLink)) {
    if (link.happUrl.empty()) return std::nullopt;
    appLink = std::string(kHappAddPrefix) + link.happUrl;
  }
  // Tested last, so that it covers the backend's deeplink and the built link alike: a happUrl with
  // characters a URI may not hold fails here.
  if (!isUri(appLink)) return std::nullopt;
  return appLink;
}

// The parts are searched anywhere in the lowercased text and the first match wins, so the order of
// the tests matters. "iPadOS" does not contain "ios" and reaches the tablet test, while a text
// naming both iPad and iOS is shown as a phone.
IconData deviceIcon(const std::string& deviceOs) {
  const std::string os = lowerAscii(deviceOs);
  const auto has = [&os](const char* part) { return os.find(part) != std::string::npos; };
  if (has("ios") || has("iphone")) return app_icons::phoneIphone;
  if (has("ipad")) return app_icons::tablet;
  if (has("android")) return app_icons::smartphone;
  if (has("tv")) return app_icons::tv;
  if (has("mac")) return app_icons::laptop;
  if (has("win") || has("linux")) return app_icons::laptop;
  return app_icons::devices;
}

std::string formatLastSeen(const std::optional<std::chrono::system_clock::time_point>& time,
                           const std::string& language, const std::string& timeZone) {
  // Must precede the two dereferences below. Date and time are formatted separately, so the comma
  // between them is the same in every language.
  if (!time) return "";
  return formatDateTimeSkeleton(*time, "MMMd", language, timeZone) + ", " +
         formatDateTimeSkeleton(*time, "Hm", language, timeZone);
}

// Aliases are compared in lower case, so "SPB" and "led" give the same label. An unknown "kzn"
// comes back as "KZN".
std::string cityChipLabel(const std::string& code) {
  const std::string lower = lowerAscii(code);
  if (lower == "mow" || lower == "msk" || lower == "moscow") return tr("happ_city_mow");
  if (lower == "led" || lower == "spb") return tr("happ_city_led");
  if (lower == "ovb" || lower == "nsk") return tr("happ_city_ovb");
  return upperAscii(code);
}

std::vector<std::string> servicePillTexts(const std::vector<ActiveServicePtr>& services,
                                          const std::vector<ServiceLocationLabel>& labels) {
  std::vector<std::string> places;
  for (const ServiceLocationLabel& label : labels) {
    std::string place = label.name;
    if (label.city && !label.city->empty()) place += " · " + *label.city;
    places.push_back(std::move(place));
  }
  // The suffixes go into a copy while duplicates are counted in the untouched places. Were they
  // added in place, the first of two equal pills would change and the second would no longer count
  // as a duplicate.
  std::vector<std::string> out = places;
  // The lists are matched by index, so they must be in the same order. If they differ in length,
  // the result still has one text per label, and labels beyond the last service keep their plain
  // place.
  for (size_t i = 0; i < places.size() && i < services.size(); ++i) {
    // Two pills reading "Germany" and one reading "Finland" give counts of 2, 2 and 1, so only the
    // first two get a suffix. A null service also keeps its plain text.
    if (std::count(places.begin(), places.end(), places[i]) < 2 || !services[i]) continue;
    const ActiveService& s = *services[i];
    if (labels[i].label && !labels[i].label->empty())
      out[i] += " · " + *labels[i].label;
    else if (s.ipv4 && !s.ipv4->empty())
      out[i] += " · " + *s.ipv4;
    else
      out[i] += " · #" + s.id;
  }
  return out;
}

Widget ServicePill(const ServiceLocationLabel& label, std::string place, bool selected,
                   bool compact, std::function<void()> onTap, Key key) {
  Widgets row;
  // Without a two-letter code the pill consists of its text alone, so no flag is requested for a
  // missing or odd code.
  if (label.countryCode && twoLetters(*label.countryCode)) {
    row.push_back(ServicePlaceFlag(
        {.countryCode = label.countryCode, .name = label.name, .size = compact ? 16.0 : 18.0}));
  }
  row.push_back(Text(place, {.style = {.size = compact ? 12.0 : 13.0,
                                       .weight = selected ? FontWeight::bold : FontWeight::medium,
                                       .color = selected ? palette::text : palette::muted},
                             .maxLines = 1}));
  return Pressable(
      {.key = std::move(key),
       .onPressed = std::move(onTap),
       .focusRadius = 20,
       .label = place,
       .child = Container(
           {.padding = compact ? EdgeInsets::symmetric(10, 6) : EdgeInsets::symmetric(14, 8),
            .decoration =
                BoxDecoration{.color = selected ? palette::accent.withAlpha(0.22) : palette::card,
                              .border = {1, selected ? palette::accent : palette::cardBorder},
                              .stadium = true},
            .child = Row(std::move(row), {.mainAxisSize = MainAxisSize::min, .spacing = 6})})});
}

Widget SecondaryActionButton(SecondaryActionOptions o) {
  // Selection shows in the border and in the fill; an unselected button has no fill, so what lies
  // behind it shows through.
  const Color tint = o.selected ? palette::accent : palette::cardBorder;
  return Pressable(
      {.key = std::move(o.key),
       .onPressed = std::move(o.onPressed),
       .focusRadius = 12,
       .label = o.label,
       .child = Container(
           {.height = o.dense ? 46.0 : 52.0,
            .padding = EdgeInsets::symmetric(8, 4),
            .decoration = BoxDecoration{.color = o.selected ? std::optional<Color>(
                                                                  palette::accent.withAlpha(0.18))
                                                            : std::nullopt,
                                        .border = {1, tint},
                                        .radius = BorderRadius::circular(12)},
            .alignment = Alignment::center(),
            .child = Row({Icon(o.icon, {.size = o.dense ? 18.0 : 20.0, .color = palette::text}),
                          Flexible(Text(o.label, {.style = {.size = o.dense ? 12.5 : 13.5,
                                                            .weight = FontWeight::semiBold,
                                                            .color = palette::text},
                                                  .maxLines = 2,
                                                  .overflow = TextOverflow::ellipsis,
                                                  .align = TextAlign::center}))},
                         {.mainAxisAlignment = MainAxisAlignment::center,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 6})})});
}

Widget EntryCityChip(std::string label, Key key) {
  // The elements of a braced list are evaluated from left to right, so the flag copies the label
  // before chipText moves it away. Swapping the two would leave the flag with a moved-from name.
  return chipBox({ServicePlaceFlag({.countryCode = std::string("ru"), .name = label, .size = 14}),
                  chipText(std::move(label))},
                 std::move(key));
}

Widget ExitCountryChip(const std::string& code, Key key) {
  // Trimmed before the length test, so " de " still counts as two letters and is shown as "DE"
  // with a flag. A longer code is shown as text only.
  const std::string shown = upperAscii(trimText(code));
  Widgets row;
  if (twoLetters(shown)) {
    row.push_back(ServicePlaceFlag({.countryCode = lowerAscii(shown), .name = shown, .size = 14}));
  }
  row.push_back(chipText(shown));
  return chipBox(std::move(row), std::move(key));
}

Widget DefaultRoutesChips() {
  // The chips follow the two default lists, so a change there shows up here without further edits.
  // With three cities and six countries the wrap holds ten items, the arrow being the fourth.
  Widgets chips;
  for (const auto& city : defaultEntryCities()) chips.push_back(EntryCityChip(cityChipLabel(city)));
  chips.push_back(Icon(Icons::arrowForward, {.size = 16, .color = palette::muted}));
  for (const auto& country : defaultExitCountries()) chips.push_back(ExitCountryChip(country));
  return Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6});
}

Widget BoltButton(Key key, std::string label, bool roomy, std::function<void()> onPressed) {
  return Pressable(
      {.key = std::move(key),
       .onPressed = std::move(onPressed),
       .focusRadius = 14,
       .label = label,
       .child = Container(
           {.height = roomy ? 54.0 : 48.0,
            .decoration = BoxDecoration{.gradient = Gradient::linear(
                                            Alignment::centerLeft(), Alignment::centerRight(),
                                            {{0, brand::gradientLeft}, {1, brand::gradientRight}}),
                                        .radius = BorderRadius::circular(14)},
            .alignment = Alignment::center(),
            .child = Row({Icon(app_icons::bolt, {.size = 20, .color = palette::text}),
                          Flexible(Text(label, {.style = {.size = roomy ? 16.0 : 15.0,
                                                          .weight = FontWeight::bold,
                                                          .color = palette::text},
                                                .maxLines = 1,
                                                .scaleDown = true}))},
                         {.mainAxisAlignment = MainAxisAlignment::center,
                          .mainAxisSize = MainAxisSize::min,
                          .spacing = 8})})});
}

// Level L carries the least redundancy of the QR levels, so a long link needs fewer and therefore
// larger modules. As the margin is 0, the quiet border that scanners look for has to come from
// what surrounds the box.
Widget HappQrCode(std::string data, double side, Key key) {
  return CustomPaint(
      {.key = std::move(key),
       .painter = std::make_shared<QrCodePainter>(std::move(data), QrErrorLevel::l, 0),
       .size = {side, side}});
}

// Expanded gives the text the width left beside the icon, and no line limit is set, so a long
// feature text can wrap.
Widget PaywallFeatureRow(IconData icon, std::string text) {
  return Row(
      {IconMark(34,
                {.color = palette::accent.withAlpha(0.16), .radius = BorderRadius::circular(10)},
                Icon(icon, {.size = 18, .color = palette::accent})),
       Expanded(Text(std::move(text),
                     {.style = {.size = 13.5, .color = palette::text, .height = 1.3}}))},
      {.spacing = 12});
}

}  // namespace quelvo::happ
