/*
 * Builds the row for one location and a reload button whose icon turns while loading. The row
 * keeps no state: locationTileDetails first trims and joins its texts, then build picks a layout
 * for the details and another depending on whether there is a trailing icon. The reload button has
 * a state object that owns the rotation controller, makes it at the first load and starts or stops
 * it as the loading flag changes.
 */
#include "widgets/buttons/location_tile.h"

#include <algorithm>
#include <numbers>

#include "localization/translations.h"
#include "models/lenient_text.h"
#include "utils/app_asset.h"
#include "widgets/animation.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/icon_mark.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kMark = 22;
constexpr auto kTurn = Duration(900);
constexpr uint32_t kDetails = 0xFF9AB0D6;
const char* const kDot = "  \u00B7  ";

// A country code counts only when it has exactly two characters; one such as "DEU" is ignored and
// the title decides. Without a usable code, a title like "3 North" starts with a digit and gets
// the server mark, while "Berlin" goes to ServicePlaceFlag by name alone.
Widget flagOf(const LocationTileOptions& o) {
  if (o.countryCode && o.countryCode->size() == 2)
    return ServicePlaceFlag({.countryCode = o.countryCode, .name = o.title, .size = kMark});
  const std::string title = trimText(o.title);
  if (!title.empty() && title[0] >= '0' && title[0] <= '9')
    return IconMark(kMark, {.color = kPlaceDiscFill, .circle = true},
                    Icon(app_icons::server, {.size = 13, .color = kPlaceMarkColor}),
                    Key("location-tile-server"));
  return ServicePlaceFlag({.name = o.title, .size = kMark});
}

TextStyle detailStyle() {
  return {.family = std::string("Raleway"), .size = 12.0, .color = Color::argb(kDetails)};
}

}  // namespace

// The dot appears only between two texts that are both present; with one of them empty the other
// stands alone, and with both empty the line is empty.
std::string LocationTileDetails::line() const {
  if (!main.empty() && !note.empty()) return main + kDot + note;
  return main.empty() ? note : main;
}

LocationTileDetails locationTileDetails(const std::optional<std::string>& subtitle,
                                        const std::optional<std::string>& detail,
                                        const std::optional<std::string>& note) {
  LocationTileDetails d;
  const std::string sub = trimText(subtitle.value_or(""));
  const std::string det = trimText(detail.value_or(""));
  d.main = sub;
  if (!det.empty()) d.main = sub.empty() ? det : sub + " \u00B7 " + det;
  d.note = trimText(note.value_or(""));
  d.split = !d.main.empty() && !d.note.empty() && !det.empty();
  return d;
}

Widget LocationTileWidget::build(BuildContext&) const {
  Widgets column{Text(o.title, {.style = {.family = std::string("Raleway"),
                                          .size = 15.0,
                                          .weight = FontWeight::semiBold,
                                          .color = Colors::white},
                                .maxLines = 1,
                                .overflow = TextOverflow::ellipsis})};
  if (o.showSplit)
    column.push_back(Row(
        {Icon(app_icons::altRoute, {.size = 12, .color = Color::argb(0xFF78D6A2)}), SizedBox(4, 0),
         Flexible(Text(tr("split_tunneling_chip"),
                       {.key = Key("location-tile-split"),
                        .style = {.size = 11.0, .color = Color::argb(0xFF78D6A2)},
                        .maxLines = 1,
                        .overflow = TextOverflow::ellipsis}))},
        {.mainAxisSize = MainAxisSize::min}));
  const auto details = locationTileDetails(o.subtitle, o.detail, o.note);
  // Only the main text is flexible here, so in a narrow tile it is cut while the note keeps its
  // width. In the single text of the other branch the cut falls at the end, which reaches the note
  // first.
  if (details.split) {
    column.push_back(
        Row({Flexible(Text(details.main, {.key = Key("location-tile-details"),
                                          .style = detailStyle(),
                                          .maxLines = 1,
                                          .overflow = TextOverflow::ellipsis})),
             Text(kDot + details.note,
                  {.key = Key("location-tile-note"), .style = detailStyle(), .maxLines = 1})},
            {.mainAxisSize = MainAxisSize::min}));
  } else if (details.shown()) {
    column.push_back(Text(details.line(), {.key = Key("location-tile-details"),
                                           .style = detailStyle(),
                                           .maxLines = 1,
                                           .overflow = TextOverflow::ellipsis}));
  }
  Widgets row{Image({.asset = appAsset("assets/images/buttons/checkmark_fill.png"),
                     .width = kMark,
                     .height = kMark}),
              SizedBox(10, 0), flagOf(o), SizedBox(10, 0),
              Expanded(Column(column, {.crossAxisAlignment = CrossAxisAlignment::start,
                                       .mainAxisSize = MainAxisSize::min,
                                       .spacing = 2}))};
  // With no trailing icon the whole row is one press target, padded by 12 on both sides.
  if (!o.trailingAsset)
    return Pressable(
        {.onPressed = o.onPressed,
         .focusRadius = 12,
         .child = ConstrainedBox({.minHeight = o.minHeight,
                                  .child = Padding(EdgeInsets::symmetric(12, 6), Row(row))})});
  // The trailing button stands beside the pressable row, not in it: inside, a screen reader folds
  // it into the row's name and it has no node of its own.
  Widget place = Pressable(
      {.onPressed = o.onPressed,
       .focusRadius = 12,
       .child = ConstrainedBox(
           {.minHeight = o.minHeight, .child = Padding(EdgeInsets::only(12, 6, 0, 6), Row(row))})});
  Widget trailing = Pressable(
      {.key = Key("location-tile-trailing"),
       .onPressed = o.onTrailingPressed,
       .focusRadius = 8,
       .label = o.trailingLabel,
       .child = Padding(EdgeInsets::all(6),
                        Image({.asset = *o.trailingAsset, .width = kMark, .height = kMark}))});
  // The row's right padding of 12 moves out here, behind the trailing button. Expanded gives the
  // pressable row whatever width that button leaves.
  return Row({Expanded(place), Padding(EdgeInsets::only(0, 0, 12, 0), trailing)});
}

Widget LocationTile(LocationTileOptions options) {
  return widgetWithOptions<LocationTileWidget>(std::move(options));
}

// The lower bound is applied last and wins over the screen limit. With a label, scale 1.5 and a
// screen of 400, 390 is cut to 368; on a screen of 220 the limit would be 188, yet the result is
// 210.
double serverListReloadWidth(bool labelled, double textScale, double screenWidth) {
  const double base = labelled ? 260 : 210;
  return std::max(210.0, std::min(base * textScale, screenWidth - 32));
}

namespace {

class ServerListReloadButtonState : public State<ServerListReloadButton> {
 public:
  // didUpdateWidget runs only for later widgets, so a button that is already loading when it first
  // appears has to start turning here.
  void initState() override {
    if (widget().o.loading) rotation().repeat();
  }
  void didUpdateWidget(const ServerListReloadButton& old) override {
    const bool now = widget().o.loading;
    // A rebuild that leaves the flag alone must not touch the controller, or the turn would start
    // over in the middle of a load.
    if (now == old.o.loading) return;
    if (now) {
      rotation().repeat();
    } else if (rotation_) {
      // Stopping alone would leave the icon at the angle it had reached; the value 0 sets it
      // upright again.
      rotation_->stop();
      rotation_->setValue(0);
    }
  }
  void dispose() override { rotation_.reset(); }

  Widget build(BuildContext& context) override {
    const auto& o = widget().o;
    const MediaData& media = mediaOf(context);
    const double width =
        serverListReloadWidth(o.label.has_value(), media.textScale, media.size.width);
    Widget icon =
        SizedBox({.width = 22.0,
                  .height = 22.0,
                  .child = Image({.asset = appAsset("assets/images/buttons/home/refresh.png"),
                                  .width = 22.0,
                                  .height = 22.0})});
    // Tests the pointer rather than calling rotation(), which would create a controller for a
    // button that has never loaded. Once there is one, its ticks rebuild just this Transform
    // around the captured icon; a value of 0.25 is a quarter turn.
    if (rotation_)
      icon = ListenableBuilder(*rotation_, [this, icon](BuildContext&) {
        return Transform({.key = Key("server-list-reload-icon"),
                          .rotation = (rotation_ ? rotation_->value() : 0) * 2 * std::numbers::pi,
                          .child = icon});
      });
    else
      icon = Transform({.key = Key("server-list-reload-icon"), .child = icon});
    // While loading, the button gets an empty callback, so a press cannot start a second reload,
    // and the translated loading text becomes the semantic value of the live region.
    return Semantics(
        {.value = o.loading ? std::optional<std::string>(tr("loading")) : std::nullopt,
         .liveRegion = true,
         .child = TextByIconButton({.key = o.key,
                                    .text = o.label.value_or(tr("reload")),
                                    .onPressed = o.loading ? std::function<void()>() : o.onPressed,
                                    .height = o.height,
                                    .backgroundColor = Color::argb(0xFF13233F),
                                    .borderColor = Color::argb(0xFF2A3D63),
                                    .width = width,
                                    .icon = icon})});
  }

 private:
  // Creates the controller on first use; the callers are the two places where a load begins.
  AnimationController& rotation() {
    if (!rotation_) rotation_ = std::make_unique<AnimationController>(kTurn);
    return *rotation_;
  }
  std::unique_ptr<AnimationController> rotation_;
};

}  // namespace

std::unique_ptr<StateBase> ServerListReloadButton::createState() const {
  return std::make_unique<ServerListReloadButtonState>();
}

Widget MakeServerListReloadButton(ServerListReloadButtonOptions options) {
  return std::make_shared<ServerListReloadButton>(std::move(options));
}

}  // namespace quelvo
