// The cards of a loaded Happ link: hero with the QR panel, single location, routes matrix, x2
// upgrade, devices and the rotate card. Dense in the narrow layout, roomy in the wide one.
#include <string>

#include "localization/translations.h"
#include "models/service_location_label.h"
#include "pages/happ/happ_connect_state.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/icon_mark.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

namespace palette = happ::palette;

constexpr Color kBlueBadge = Color::argb(0xFF2F5BEA);
constexpr Color kHeroBlueGrey = Color::argb(0xFF15213A);
constexpr Color kHeroGreen = Color::argb(0xFF10261F);

// The common frame of every card in this file. Children are stretched to the card's full width,
// and the height follows the content. The roomy layout takes 20 of padding and 14 between
// children, the dense one 14 and 10.
Widget happConnectCardsCard(Key key, Widgets children, bool roomy, Color fill = palette::card,
                            Color border = palette::cardBorder) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(roomy ? 20 : 14),
       .decoration =
           BoxDecoration{
               .color = fill, .border = {1, border}, .radius = BorderRadius::circular(18)},
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = roomy ? 14.0 : 10.0})});
}

// A pill that is only as wide as its content and keeps its text on one line. Without an icon the
// row holds the text alone, so no gap is left in front of it.
Widget badge(Key key, std::optional<IconData> icon, std::string text, Color fill, Color color) {
  Widgets row;
  if (icon) row.push_back(Icon(*icon, {.size = 14, .color = color}));
  row.push_back(
      Text(std::move(text),
           {.style = {.size = 11.5, .weight = FontWeight::bold, .color = color}, .maxLines = 1}));
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::symmetric(10, 4),
       .decoration = BoxDecoration{.color = fill, .stadium = true},
       .child = Row(std::move(row), {.mainAxisSize = MainAxisSize::min, .spacing = 4})});
}

Widget title(std::string text, bool roomy, Key key = {}) {
  return Text(
      std::move(text),
      {.key = std::move(key),
       .style = {.size = roomy ? 17.0 : 15.0, .weight = FontWeight::bold, .color = palette::text}});
}

Widget muted(std::string text, bool roomy, Key key = {}) {
  return Text(std::move(text),
              {.key = std::move(key),
               .style = {.size = roomy ? 14.0 : 12.5, .color = palette::muted, .height = 1.35}});
}

// The expanded title takes the free width and so pushes the trailing widget to the far edge.
Widget header(IconData icon, std::string text, bool roomy, Widget trailing = {}) {
  Widgets row{Icon(icon, {.size = roomy ? 22.0 : 20.0, .color = palette::accent}),
              Expanded(title(std::move(text), roomy))};
  // An empty widget tests false and is left out, so a header without a trailing part has no extra
  // gap at its end.
  if (trailing) row.push_back(std::move(trailing));
  return Row(std::move(row), {.spacing = 10});
}

// The plural form follows the limit, not the number in use: with 1 of 3 devices used, the form for
// 3 is chosen. The hero and the devices card both use this text, so their counters agree.
std::string hwidBadgeText(const HappSubLink& link) {
  return trPlural(
      "happ_devices_hwid_badge", static_cast<double>(link.hwidLimit),
      {{"used", std::to_string(link.hwidUsed)}, {"limit", std::to_string(link.hwidLimit)}});
}

Widget smallSpinner() { return Spinner({.color = palette::muted, .thickness = 2, .size = 18}); }

}  // namespace

// The first card: state badges, title, subtitle, import button, then copy and QR buttons. The
// order of the pushes is the order on the screen. The QR panel is part of the same card, so
// opening it makes this card grow.
Widget HappConnectPageState::_buildHeroProfileCard(const HappSubLink& link, bool roomy,
                                                   bool hideSubtitleWhenQrOpen) {
  // This one flag picks the badge, title, subtitle, fill and border, so the card cannot mix the
  // look of the two states.
  const bool x2 = link.multiRouteX2;
  Widgets children;
  children.push_back(
      Wrap({x2 ? badge(Key("happ-badge-x2-active"), app_icons::bolt, tr("happ_x2_active_badge"),
                       palette::green.withAlpha(0.18), palette::green)
               : badge(Key("happ-badge-1x-active"), app_icons::shield, tr("happ_1x_active_badge"),
                       kBlueBadge, palette::text),
            badge(Key("happ-hero-hwid-pill"), app_icons::devices, hwidBadgeText(link),
                  Colors::white.withAlpha(0.08), palette::text)},
           {.spacing = 8, .runSpacing = 6}));
  children.push_back(Text(tr(x2 ? "happ_hero_title_x2" : "happ_hero_title_1x"),
                          {.key = Key("happ-hero-title"),
                           .style = {.size = roomy ? 26.0 : 20.0,
                                     .weight = FontWeight::bold,
                                     .color = palette::text,
                                     .height = 1.2}}));
  // The subtitle goes only when the caller asks for it and the panel is open; it comes back when
  // the panel closes.
  if (!(hideSubtitleWhenQrOpen && _qrOpen)) {
    children.push_back(muted(tr(x2 ? "happ_hero_subtitle_x2" : "happ_hero_subtitle_1x"), roomy,
                             Key("happ-hero-subtitle")));
  }
  // Import and copy are coroutines, so the button callbacks spawn them and return at once.
  children.push_back(happ::BoltButton(Key("happ-import-button"), tr("happ_import_cta"), roomy,
                                      [this] { spawn(_importToHapp(), "happ import"); }));
  // Both buttons are expanded and share the width equally. The QR button's icon, label and
  // selected look all come from _qrOpen, and its press flips that field inside setState so that
  // the card is built again.
  children.push_back(
      Row({Expanded(happ::SecondaryActionButton(
               {.key = Key("happ-copy-link-button"),
                .icon = Icons::contentCopy,
                .label = tr("happ_copy_link"),
                .dense = !roomy,
                .onPressed = [this] { spawn(_copyHappLink(), "happ copy"); }})),
           Expanded(happ::SecondaryActionButton(
               {.key = Key("happ-qr-toggle-button"),
                .icon = _qrOpen ? app_icons::arrowUp : app_icons::qr,
                .label = tr(_qrOpen ? "happ_qr_hide" : "happ_qr_toggle"),
                .dense = !roomy,
                .selected = _qrOpen,
                .onPressed = [this] { setState([this] { _qrOpen = !_qrOpen; }); }}))},
          {.spacing = 10}));
  // The panel exists only while it is open, so the QR code isn't built for a closed one.
  if (_qrOpen) children.push_back(_buildInlineQrPanel(link, roomy));
  return happConnectCardsCard(Key("happ-hero-card"), std::move(children), roomy,
                              x2 ? kHeroGreen : kHeroBlueGrey,
                              x2 ? palette::green.withAlpha(0.45) : palette::cardBorder);
}

// Shows the QR code, a hint and the link as text. The size of the code depends on the width
// available, which is known only at layout, hence the LayoutBuilder.
Widget HappConnectPageState::_buildInlineQrPanel(const HappSubLink& link, bool roomy) {
  // The content and the address are copied into strings of their own because the layout callback
  // can run after the link reference has ended. The code encodes what qrContent returns, while the
  // line of text under it shows happUrl.
  const std::string content = happ::qrContent(link);
  const std::string url = link.happUrl;
  return Container(
      {.key = Key("happ-qr-panel"),
       .padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = palette::inset, .radius = BorderRadius::circular(14)},
       .child = LayoutBuilder([content, url, roomy](BuildContext&, const Constraints& c) {
         // The side is worked out again whenever the layout callback runs, so the code follows a
         // change of the available width.
         const double side = happ::qrSide(roomy, c.maxWidth);
         return Column(
             {Center(happ::HappQrCode(content, side, Key("happ-qr-image"))),
              Text(tr("happ_qr_hint"),
                   {.style = {.size = 12.5, .color = palette::muted, .height = 1.3},
                    .align = TextAlign::center}),
              Container({.padding = EdgeInsets::symmetric(10, 8),
                         .decoration = BoxDecoration{.color = Colors::white.withAlpha(0.05),
                                                     .radius = BorderRadius::circular(10)},
                         .child = Row(
                             {Icon(app_icons::link, {.size = 16, .color = palette::muted}),
                              Expanded(Text(url, {.key = Key("happ-qr-link"),
                                                  .style = {.size = 12.0, .color = palette::text},
                                                  .maxLines = 1,
                                                  .overflow = TextOverflow::ellipsis}))},
                             {.spacing = 8})})},
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 10});
       })});
}

// Names the selected service's location. With no service selected the card still appears, titled
// "VPN" and with a globe in place of the flag.
Widget HappConnectPageState::_buildSingleLocationCard(bool roomy) {
  std::string place = "VPN";
  std::optional<std::string> code;
  if (const ActiveServicePtr service = _selectedService()) {
    const ServiceLocationLabel label = serviceLocationLabel(*service, Translations::language());
    place = label.name;
    // A location named "Germany" with the city "Berlin" is titled "Germany · Berlin". A missing or
    // empty city leaves the name alone, without a dangling dot.
    if (label.city && !label.city->empty()) place += " · " + *label.city;
    // Only a code of exactly two characters is passed on to the flag; with anything else the globe
    // is shown.
    if (label.countryCode && label.countryCode->size() == 2) code = label.countryCode;
  }
  // The flag and the globe are sized from the box around them: a box of 44 holds a flag of 32 or a
  // globe of 28, a box of 38 holds 26 or 22.
  const double box = roomy ? 44 : 38;
  Widget flag = code ? ServicePlaceFlag({.countryCode = code, .name = place, .size = box - 12})
                     : Icon(Icons::public_, {.size = box - 16, .color = palette::accent});
  return happConnectCardsCard(
      Key("happ-single-location-card"),
      {Row({IconMark(box, {.color = palette::inset, .radius = BorderRadius::circular(12)}, flag),
            Expanded(Column({title(place, roomy, Key("happ-single-location-title")),
                             muted(tr("happ_single_route_subtitle"), roomy)},
                            {.crossAxisAlignment = CrossAxisAlignment::start,
                             .mainAxisSize = MainAxisSize::min,
                             .spacing = 2})),
            badge({}, std::nullopt, "VLESS / Xray", Colors::white.withAlpha(0.08), palette::muted)},
           {.spacing = 12})},
      roomy);
}

// Shows the entry cities above the exit countries, with the total number of routes as a badge in
// the header.
Widget HappConnectPageState::_buildRoutesMatrixCard(const HappSubLink& link, bool roomy) {
  // The pointers start at the built-in lists and move to the summary's lists only where those have
  // entries, so no list is copied. Both must stay in place until the chips are built below.
  const std::vector<std::string>* entries = &happ::defaultEntryCities();
  const std::vector<std::string>* exits = &happ::defaultExitCountries();
  int64_t total = happ::kDefaultTotalRoutes;
  // The two lists fall back separately: a summary with entry cities but no exit countries shows
  // its own cities beside the default countries. The total is taken from the summary whenever
  // there is one.
  if (const auto& summary = link.routesSummary) {
    if (!summary->entryCities.empty()) entries = &summary->entryCities;
    if (!summary->exitCountries.empty()) exits = &summary->exitCountries;
    total = summary->totalRoutes;
  }
  // The key uses the city's name as it comes in the list, while the chip shows the text from
  // cityChipLabel, so a change of label does not change the key.
  Widgets entryChips;
  for (const auto& city : *entries)
    entryChips.push_back(
        happ::EntryCityChip(happ::cityChipLabel(city), Key("happ-entry-chip-" + city)));
  Widgets exitChips;
  for (const auto& country : *exits)
    exitChips.push_back(happ::ExitCountryChip(country, Key("happ-exit-chip-" + country)));
  // The plural form and the number shown both come from the total, not from the count of chips.
  Widget totalBadge =
      badge(Key("happ-routes-total-badge"), std::nullopt,
            trPlural("happ_routes_total_badge", double(total), {{"count", std::to_string(total)}}),
            palette::green.withAlpha(0.18), palette::green);
  return happConnectCardsCard(
      Key("happ-routes-matrix-card"),
      {header(app_icons::hub, tr("happ_routes_matrix_title"), roomy, std::move(totalBadge)),
       Container(
           {.padding = EdgeInsets::all(12),
            .decoration =
                BoxDecoration{.color = palette::inset, .radius = BorderRadius::circular(14)},
            .child = Column({muted(tr("happ_routes_entries_label"), roomy),
                             Wrap(std::move(entryChips), {.spacing = 6, .runSpacing = 6}),
                             Row({Icon(app_icons::branch, {.size = 16, .color = palette::muted}),
                                  Expanded(Divider({.space = 12, .color = palette::cardBorder}))},
                                 {.spacing = 6}),
                             muted(tr("happ_routes_exits_label"), roomy),
                             Wrap(std::move(exitChips), {.spacing = 6, .runSpacing = 6})},
                            {.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min,
                             .spacing = 8})})},
      roomy);
}

// The offer to upgrade, set apart from the plain cards by its accent border. It takes no link, so
// its route chips are the general defaults and not the routes of the user's own link.
Widget HappConnectPageState::_buildUpgradeX2Card(bool roomy) {
  return happConnectCardsCard(
      Key("happ-upgrade-x2-card"),
      {header(app_icons::bolt, tr("happ_upgrade_x2_title"), roomy),
       muted(tr("happ_upgrade_x2_body"), roomy), happ::DefaultRoutesChips(),
       happ::BoltButton(Key("happ-upgrade-x2-button"), tr("happ_upgrade_x2_cta"), roomy,
                        [this] { spawn(_openUpgradeCheckout(true), "happ x2 checkout"); })},
      roomy, palette::card, palette::accent.withAlpha(0.4));
}

// The counter in the header comes from the link's own used and limit numbers, not from the length
// of the device list, so the two can differ. An empty list gives a line of text in place of the
// rows.
Widget HappConnectPageState::_buildDevicesCard(const HappSubLink& link, bool roomy) {
  Widgets children{header(app_icons::devices, tr("happ_devices_title"), roomy,
                          badge(Key("happ-devices-hwid-counter"), std::nullopt, hwidBadgeText(link),
                                Colors::white.withAlpha(0.08), palette::text))};
  if (link.devices.empty()) {
    children.push_back(muted(tr("happ_devices_empty"), roomy, Key("happ-devices-empty")));
  } else {
    for (const auto& device : link.devices)
      children.push_back(_buildDeviceRow(link, device, roomy));
  }
  return happConnectCardsCard(Key("happ-devices-card"), std::move(children), roomy);
}

// One row: icon, texts, then the unlink button or a spinner. The unlink callback copies the link
// and the device, since a press comes after these references have ended.
Widget HappConnectPageState::_buildDeviceRow(const HappSubLink& link, const HappHwidDevice& device,
                                             bool roomy) {
  // The id goes into the key of every keyed widget in the row, so the keys belong to the device
  // and not to its position in the list.
  const std::string id = std::to_string(device.id);
  Widgets texts{Text(device.displayTitle(), {.key = Key("happ-device-title-" + id),
                                             .style = {.size = roomy ? 14.5 : 13.5,
                                                       .weight = FontWeight::semiBold,
                                                       .color = palette::text},
                                             .maxLines = 1,
                                             .overflow = TextOverflow::ellipsis})};
  // The details line joins up to two parts. "Android" with a last seen text gives both with a dot
  // between them; with no system label the last seen text stands alone, without a leading dot.
  std::string details = device.osLabel();
  const std::string seen = happ::formatLastSeen(device.lastSeenAt, Translations::language());
  if (!seen.empty()) {
    const std::string part = tr("happ_device_last_seen", {{"date", seen}});
    details = details.empty() ? part : details + " · " + part;
  }
  // When both parts are empty the line is left out, and the row shows only the title.
  if (!details.empty()) {
    texts.push_back(Text(details, {.key = Key("happ-device-details-" + id),
                                   .style = {.size = 12.0, .color = palette::muted},
                                   .maxLines = 1,
                                   .overflow = TextOverflow::ellipsis}));
  }
  Widget end;
  // The state holds the id of one device being removed, so the spinner appears in that device's
  // row and replaces its button, which cannot be pressed again meanwhile.
  if (_removingDeviceId == device.id) {
    end = SizedBox({.key = Key("happ-device-removing-" + id),
                    .width = 40,
                    .height = 40,
                    .child = Center(smallSpinner())});
  } else {
    // Other rows keep their buttons while one device is unlinked; _removeDevice ignores them.
    end = IconButton(
        {.key = Key("happ-unlink-device-" + id),
         .icon = app_icons::linkOff,
         .onPressed = [this, link, device] { spawn(_removeDevice(link, device), "happ unlink"); },
         .tooltip = tr("happ_device_unlink_tooltip"),
         .foreground = palette::red});
  }
  // The icon is 16 smaller than its box: 24 in a box of 40, 20 in a box of 36.
  const double box = roomy ? 40 : 36;
  // One group per device, so that its "Unlink this device" says which device it unlinks.
  return Semantics(
      {.role = SemanticsRole::group,
       .label = device.displayTitle(),
       .child = Row(
           {IconMark(box, {.color = palette::inset, .radius = BorderRadius::circular(10)},
                     Icon(happ::deviceIcon(device.deviceOs), {.key = Key("happ-device-icon-" + id),
                                                              .size = box - 16,
                                                              .color = palette::accent})),
            Expanded(Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 2})),
            std::move(end)},
           {.key = Key("happ-device-row-" + id), .spacing = 12})});
}

// Holds the button that replaces the link, with a hint above it and the compatibility note below.
// The whole look of the button follows _rotating.
Widget HappConnectPageState::_buildRotateAndCompatibilityCard(bool roomy) {
  Widget icon =
      _rotating ? smallSpinner() : Icon(Icons::refresh, {.size = 18, .color = palette::text});
  // While a rotation runs, the callback is an empty function, so a second press cannot start
  // another. The spinner and the 0.6 opacity show the same state. The label repeats the visible
  // text for assistive tools.
  Widget rotate =
      Pressable({.key = Key("happ-rotate-link-button"),
                 .onPressed = _rotating ? std::function<void()>() : std::function<void()>([this] {
                   spawn(_rotateLink(), "happ rotate");
                 }),
                 .focusRadius = 12,
                 .label = tr("happ_rotate_link"),
                 .child = Opacity(
                     _rotating ? 0.6 : 1.0,
                     Container({.height = roomy ? 48.0 : 44.0,
                                .decoration = BoxDecoration{.border = {1, palette::cardBorder},
                                                            .radius = BorderRadius::circular(12)},
                                .alignment = Alignment::center(),
                                .child = Row({icon, Text(tr("happ_rotate_link"),
                                                         {.style = {.size = 13.5,
                                                                    .weight = FontWeight::semiBold,
                                                                    .color = palette::text}})},
                                             {.mainAxisAlignment = MainAxisAlignment::center,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 8})}))});
  return happConnectCardsCard(
      Key("happ-security-card"),
      {Row({Icon(app_icons::key, {.size = 20, .color = palette::accent}),
            Expanded(muted(tr("happ_rotate_hint"), roomy))},
           {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 10}),
       rotate, muted(tr("happ_compatibility_note"), roomy, Key("happ-compatibility-note"))},
      roomy);
}

}  // namespace quelvo
