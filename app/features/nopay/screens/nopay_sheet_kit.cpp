/*
 * Supplies the shared look and behaviour of the feature's bottom sheets, and opens site pages in
 * an outside app. showNopaySheetRaw opens a modal route and wraps the caller's content in
 * NopaySheetFrame, which alone sets height, handle and background. Content closes its sheet
 * through nopayCloser, and the value passed there is handed to the navigator's pop. The buttons
 * share one tappable helper, so a button without a callback is disabled in the same way
 * throughout.
 */
#include "features/nopay/screens/nopay_sheet_kit.h"

#include <exception>
#include <memory>
#include <utility>

#include "channels/plugin_registry.h"
#include "features/nopay/nopay_palette.h"
#include "foundation/log.h"
#include "localization/app_languages.h"
#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "platform/url_launcher.h"
#include "services/my_api/site_endpoint.h"
#include "services/quelvo_outbound_links.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/labelled_tap.h"
#include "widgets/navigator.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"

namespace quelvo {

namespace {

constexpr Logger kNopaySheetKitLog("nopay");
constexpr double kNopayButtonHeight = 50;
constexpr double kNopaySheetRadius = 24;

// A tappable area that a screen reader reads as a button named by its text.
Widget nopayTappable(Key key, const std::string& label, std::function<void()> onTap, Widget child) {
  // Must be read before onTap is moved below, because a moved-from std::function may or may not
  // still hold a callback.
  const bool enabled = static_cast<bool>(onTap);
  return LabelledTap({.key = std::move(key),
                      .label = label,
                      .onTap = std::move(onTap),
                      .child = std::move(child),
                      .enabled = enabled});
}

Widget nopayButtonLabel(const std::string& label, Color color) {
  return Text(label, {.style = {.size = 15, .weight = FontWeight::bold, .color = color},
                      .maxLines = 1,
                      .overflow = TextOverflow::ellipsis,
                      .align = TextAlign::center});
}

}  // namespace

// Builder delays the work until a context exists, so the limits follow the current window size on
// each build. A tall sheet has a lower and an upper limit, both fractions of the window height;
// any other sheet shrinks to its content below the upper limit. The options are captured by value
// because the frame outlives this call.
Widget NopaySheetFrame(NopaySheetFrameOptions o) {
  return Builder([o](BuildContext& context) {
    const MediaData& media = mediaOf(context);
    const double h = media.size.height;
    const double maxHeight = h * (o.tall ? kNopaySheetMaxTall : kNopaySheetMax);
    const double minHeight = o.tall ? h * kNopaySheetMinTall : 0.0;
    Widget body = o.child ? o.child : SizedBox(0, 0);
    // With shrinkWrap the scroll view is only as high as its content, so a short sheet stays short
    // and scrolling starts once the maximum is reached.
    if (o.scrolls) body = ScrollView({.child = std::move(body), .shrinkWrap = true});
    Widgets column;
    column.push_back(
        Padding(EdgeInsets::only(0, 10, 0, 12),
                Center(Container(
                    {.key = Key("nopay-sheet-handle"),
                     .width = 40,
                     .height = 4,
                     .decoration = BoxDecoration{.color = nopay_kit::kHandle, .stadium = true}}))));
    // Flexible limits the body to what the handle and the bottom space leave over; without it long
    // content would overflow the column instead of scrolling.
    column.push_back(Flexible(std::move(body)));
    // Keeps the content above the system's bottom inset, while the sheet's own background still
    // reaches the edge.
    column.push_back(SizedBox(0, media.padding.bottom));
    return ConstrainedBox(
        {.key = Key("nopay-sheet-frame"),
         .minHeight = minHeight,
         .maxHeight = maxHeight,
         .child = DecoratedBox(
             BoxDecoration{.color = nopay_palette::surface,
                           .border = {1, nopay_palette::border},
                           .radius = BorderRadius::vertical(kNopaySheetRadius, 0)},
             Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min}))});
  });
}

// The route adds no handle or background of its own, since the frame draws both; a second set
// would show around the rounded corners. The top radius is the same constant that the frame uses.
// The sheet can be dismissed by a drag or a tap outside, so callers must expect a result without a
// choice.
Task<std::any> showNopaySheetRaw(BuildContext& context, BuildFn builder, bool scrolls, bool tall) {
  BottomSheetOptions options;
  options.name = "nopay-sheet";
  // The frame sets the height; the route's own cap must never cut it.
  options.style.scrollControlled = true;
  options.style.maxHeightFraction = 1;
  options.style.showDragHandle = false;
  options.style.enableDrag = true;
  options.style.background = Colors::transparent;
  options.style.topRadius = kNopaySheetRadius;
  options.isDismissible = true;
  options.barrierColor = nopay_kit::kBarrier;
  // The arguments are captured by value, as the route calls this after the function has returned.
  // A missing builder gives an empty widget, which the frame replaces with a box of no size.
  options.builder = [builder = std::move(builder), scrolls, tall](BuildContext& c) {
    return NopaySheetFrame(
        {.child = builder ? builder(c) : Widget(), .tall = tall, .scrolls = scrolls});
  };
  return showModalBottomSheetRaw(context, std::move(options));
}

// The route is looked up now and held weakly, so the closer may be kept longer than the context
// and does not keep a closed sheet alive. With no route around the context the pointer is empty
// and the closer does nothing.
std::function<void(std::any)> nopayCloser(BuildContext& context) {
  Route* route = routeOf(context);
  std::weak_ptr<Route> weak = route ? route->weak_from_this() : std::weak_ptr<Route>();
  return [weak](std::any value) {
    const auto r = weak.lock();
    // Popping acts on the topmost route, so without the isCurrent test a late call could close a
    // dialog that lies over this sheet.
    if (!r || !r->isCurrent() || !r->navigator()) return;
    r->navigator()->pop(std::move(value));
  };
}

Widget NopaySheetHeader(NopaySheetHeaderOptions o) {
  Widgets row;
  row.push_back(IconMark(
      44, BoxDecoration{.color = o.accent.withOpacity(0.16), .radius = BorderRadius::circular(12)},
      Icon(o.icon, {.size = 24, .color = o.accent})));
  row.push_back(Expanded(Text(o.title, {.style = {.size = 18,
                                                  .weight = FontWeight::bold,
                                                  .color = nopay_palette::text,
                                                  .height = 1.25}})));
  if (o.trailing) row.push_back(o.trailing);
  return Row(std::move(row), {.spacing = 12});
}

TextStyle nopaySheetTextStyle() {
  return {.size = 14.5, .color = nopay_palette::muted, .height = 1.45};
}

Widget nopaySheetText(const std::string& text, Key key) {
  return Text(text, {.key = std::move(key), .style = nopaySheetTextStyle()});
}

// The key goes on the inner column, not on the padding around it, so a lookup by key finds the
// element that holds the children.
Widget nopaySheetColumn(Key key, Widgets children, double spacing) {
  return Padding(EdgeInsets::only(20, 4, 20, 16),
                 Column(std::move(children), {.key = std::move(key),
                                              .crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = spacing}));
}

Widget NopayPrimaryButton(NopayPrimaryButtonOptions o) {
  // A busy button takes no taps; its spinner stands where the label was.
  std::function<void()> tap = o.busy ? nullptr : o.onTap;
  // A button without a callback is faded just like a busy one, so the look always agrees with
  // whether it takes taps.
  const Color fill = o.busy || !tap ? nopay_palette::blue.withOpacity(0.45) : nopay_palette::blue;
  Widget content = o.busy ? Spinner({.color = Colors::white, .thickness = 2.5, .size = 22})
                          : nopayButtonLabel(o.label, Colors::white);
  // The label is passed on even while the spinner replaces the text, so a screen reader can still
  // name the button.
  return nopayTappable(
      std::move(o.key), o.label, std::move(tap),
      Container({.height = kNopayButtonHeight,
                 .decoration = BoxDecoration{.color = fill, .radius = BorderRadius::circular(14)},
                 .alignment = Alignment::center(),
                 .child = std::move(content)}));
}

// Border and text share one tone, which fades when there is no callback; there is no busy state
// here.
Widget NopayOutlineButton(NopayOutlineButtonOptions o) {
  const Color tone = o.onTap ? nopay_palette::blue : nopay_palette::blue.withOpacity(0.45);
  return nopayTappable(std::move(o.key), o.label, o.onTap,
                       Container({.height = kNopayButtonHeight,
                                  .padding = EdgeInsets::symmetric(12, 0),
                                  .decoration = BoxDecoration{.border = {1.5, tone},
                                                              .radius = BorderRadius::circular(14)},
                                  .alignment = Alignment::center(),
                                  .child = nopayButtonLabel(o.label, tone)}));
}

// Center lets the tap area shrink to the label and its padding instead of filling the row. The
// label may take two lines, and its colour stays the same with or without a callback.
Widget NopayQuietButton(NopayQuietButtonOptions o) {
  Widget label = Text(
      o.label, {.style = {.size = 14, .weight = FontWeight::medium, .color = nopay_palette::muted},
                .maxLines = 2,
                .align = TextAlign::center});
  return Center(nopayTappable(
      std::move(o.key), o.label, o.onTap,
      Container({.padding = EdgeInsets::symmetric(16, 10), .child = std::move(label)})));
}

Widget NopaySocialButton(NopaySocialButtonOptions o) {
  const Color fill = o.dark ? Color::rgb(0x1B2438) : Colors::white;
  const Color ink = o.dark ? Colors::white : Color::rgb(0x111827);
  Widgets parts;
  // Asset and icon are tested separately: with both set both are drawn, the asset first, and with
  // neither the label stands alone.
  if (!o.asset.empty()) parts.push_back(Image({.asset = o.asset, .width = 20, .height = 20}));
  if (o.icon) parts.push_back(Icon(*o.icon, {.size = 20, .color = ink}));
  parts.push_back(
      Flexible(Text(o.label, {.style = {.size = 15, .weight = FontWeight::semiBold, .color = ink},
                              .maxLines = 1,
                              .overflow = TextOverflow::ellipsis})));
  BoxDecoration look{.color = fill, .stadium = true};
  // Only the dark variant gets a border, which sets its fill off from the sheet behind it.
  if (o.dark) look.border = {1, Color::rgb(0x3A4660)};
  return nopayTappable(
      std::move(o.key), o.label, o.onTap,
      Container({.height = kNopayButtonHeight,
                 .padding = EdgeInsets::symmetric(18, 0),
                 .decoration = look,
                 .child = Row(std::move(parts),
                              {.mainAxisAlignment = MainAxisAlignment::center, .spacing = 10})}));
}

// The path must come without a leading slash, because one is added here: a prefix P and the path
// faq give P/faq. The language code is brought to its canonical form first, so the prefix lookup
// sees one spelling for each language.
std::string nopaySitePageUrl(const std::string& languageCode, const std::string& path) {
  return SiteEndpoint::url(websiteLocalePrefix(canonicalLanguageCode(languageCode)) + "/" + path);
}

// Opening a page is a best effort: a missing launcher or a refused address ends it quietly, and a
// failed launch or an exception is only logged at debug level. The path is taken by value because
// the coroutine still needs it for the log after its waits.
Task<void> openNopaySitePage(BuildContext&, std::string path) {
  try {
    // Built inside the try block, so an exception from the language or address lookup is logged
    // too and does not reach the caller.
    const std::string url = nopaySitePageUrl(Translations::language(), path);
    auto launcher = platformService<UrlLauncher>();
    if (!launcher) co_return;
    Task<bool> asking = launcher->canLaunch(url);
    if (!co_await asking) co_return;
    Task<bool> opening = launchUrl(url, LaunchMode::externalApplication);
    if (!co_await opening) kNopaySheetKitLog.debug("site page {} not opened", path);
  } catch (const std::exception& e) {
    kNopaySheetKitLog.debug("site page {} failed: {}", path, e.what());
  }
}

}  // namespace quelvo
