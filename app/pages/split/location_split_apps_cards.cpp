// A program's icon and the card of one program group.
#include "pages/split/location_split_apps_cards.h"

#include "localization/translations.h"
#include "pages/split/location_split_view.h"
#include "services/split_routing/app_route_preset_store.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/memory_image.h"
#include "widgets/semantics.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class AppRouteIconState;

// Carries the program's key and the loader; the picture itself is held by the state, so it
// survives rebuilds with the same key.
class AppRouteIcon : public StatefulOf<AppRouteIcon, AppRouteIconState> {
 public:
  AppRouteIcon(std::string packageName, double size, AppIconLoader loadIcon)
      : packageName(std::move(packageName)), size(size), loadIcon(std::move(loadIcon)) {}
  std::string packageName;
  double size;
  AppIconLoader loadIcon;
  std::string typeName() const override { return "AppRouteIcon"; }
};

class AppRouteIconState : public State<AppRouteIcon> {
 public:
  void initState() override { spawn(_load(), "app icon"); }
  // Only another key starts a new load. A new size takes effect in build, and a new loader is used
  // from the next load on.
  void didUpdateWidget(const AppRouteIcon& old) override {
    if (old.packageName != widget().packageName) spawn(_load(), "app icon");
  }

  // Shows the picture if there is one or if an earlier one can stay during a load; otherwise a
  // placeholder, so a first load starts with the placeholder.
  Widget build(BuildContext&) override {
    const double size = widget().size;
    // While another key's picture loads, the image keeps showing the previous one.
    if (bytes_ || (loading_ && shown_)) {
      return SizedBox(size, size,
                      ClipRounded(BorderRadius::circular(kAppIconRadiusShare * size),
                                  Image(ImageBytesOptions{.key = Key("app-icon-image"),
                                                          .bytes = bytes_,
                                                          .keepPrevious = true,
                                                          .width = size,
                                                          .height = size,
                                                          .fit = BoxFit::cover})));
    }
    return SizedBox(
        size, size,
        Center(Icon(AppRoutePresetStore::_linuxApp() ? app_icons::window : app_icons::android,
                    {.key = Key("app-icon-placeholder"),
                     .size = kAppIconPlaceholderShare * size,
                     .color = SplitColors::muted})));
  }

 private:
  // Loads the icon for the current key and drops answers that have been overtaken. If the key
  // changes from A to B during a load, generation_ goes from 1 to 2; A's late answer still carries
  // 1 and is ignored, so it can't replace B's picture.
  Task<void> _load() {
    const uint64_t generation = ++generation_;
    const Alive alive = this->alive();
    // A local copy keeps the loader alive across the wait, even if the widget is replaced
    // meanwhile.
    const AppIconLoader load = widget().loadIcon;
    if (!load) co_return;
    loading_ = true;
    // The old bytes are dropped but shown_ is left alone; together with loading_ it tells build to
    // keep the image widget in place.
    bytes_.reset();
    auto loading = load(widget().packageName);
    const std::optional<std::string> bytes = co_await loading;
    // alive comes first, since generation_ belongs to the state and can't be read once that is
    // destroyed.
    if (!alive || generation != generation_) co_return;
    setState([&] {
      loading_ = false;
      // No answer and an empty answer both leave bytes_ null, so shown_ becomes false and the
      // placeholder returns.
      if (bytes && !bytes->empty()) bytes_ = std::make_shared<const std::string>(*bytes);
      shown_ = bytes_ != nullptr;
    });
  }

  std::shared_ptr<const std::string> bytes_;
  bool loading_ = false;
  bool shown_ = false;  // a picture is on screen
  // Raised at the start of each load; only the load holding the latest number may write its
  // result.
  uint64_t generation_ = 0;
};

// An empty key gives a chip with text alone, as used for the count of programs that didn't fit.
// The width limit makes a long label end in an ellipsis instead of stretching the card.
Widget chip(const std::string& key, const std::string& label, const AppIconLoader& loadIcon) {
  Widgets row;
  if (!key.empty()) {
    row.push_back(MakeAppRouteIcon(key, 20, loadIcon));
    row.push_back(SizedBox(6, 0));
  }
  row.push_back(Flexible(Text(label, {.style = {.size = 12, .color = Colors::white},
                                      .maxLines = 1,
                                      .overflow = TextOverflow::ellipsis})));
  return Container(
      {.padding = EdgeInsets::symmetric(8, 5),
       .decoration = BoxDecoration{.color = SplitColors::fieldFill,
                                   .border = {1, SplitColors::outline},
                                   .radius = BorderRadius::circular(10)},
       .child = ConstrainedBox(
           {.maxWidth = 220, .child = Row(std::move(row), {.mainAxisSize = MainAxisSize::min})})});
}

// Takes the first non-empty label stored for the key and falls back to the key itself, so a chip
// always has the best text at hand.
std::string labelOf(const AppRoutePreset& preset, const std::string& key) {
  for (const auto& [k, label] : preset.labels)
    if (k == key && !label.empty()) return label;
  return key;
}

}  // namespace

Widget MakeAppRouteIcon(std::string packageName, double size, AppIconLoader loadIcon) {
  return make<AppRouteIcon>(std::move(packageName), size, std::move(loadIcon));
}

bool _programs() { return AppRoutePresetStore::_linuxApp(); }

Widget AppRoutePresetCard(AppRoutePresetCardArgs a) {
  // Refers into the by-value argument, so it stays valid to the end of the function, and moving
  // the destination field out of a doesn't affect it.
  const AppRoutePreset& p = a.preset;
  const bool programs = _programs();
  Widget caption = Row({Icon(programs ? app_icons::tray : app_icons::phone,
                             {.size = 16, .color = SplitColors::muted}),
                        SizedBox(8, 0),
                        Expanded(Text(tr(programs ? "app_routes_flow_linux" : "app_routes_flow"),
                                      {.style = {.size = 12, .color = SplitColors::muted}})),
                        IconButton({.key = Key("delete-" + p.id),
                                    .icon = Icons::close,
                                    .onPressed = a.onDelete,
                                    .tooltip = tr("location_split_delete"),
                                    .foreground = SplitColors::muted})});
  Widget title = Row(
      {Icon(app_icons::apps, {.size = 20, .color = SplitColors::accent}), SizedBox(10, 0),
       Expanded(Text(p.name,
                     {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white},
                      .maxLines = 1,
                      .overflow = TextOverflow::ellipsis})),
       IconButton({.key = Key("edit-" + p.id),
                   .icon = app_icons::edit,
                   .onPressed = a.onEdit,
                   .tooltip = tr("app_routes_edit"),
                   .foreground = Colors::white})});
  // Shows at most kAppPresetCardChips programs and sums up the rest in one more chip. If the limit
  // were 4, a group of 6 would get four chips and one saying 2 more.
  Widgets chips;
  for (size_t i = 0; i < p.packages.size() && i < kAppPresetCardChips; ++i)
    chips.push_back(chip(p.packages[i], labelOf(p, p.packages[i]), a.loadIcon));
  // The comparison also protects the unsigned subtraction below, which would wrap to a huge number
  // for a smaller group.
  if (p.packages.size() > kAppPresetCardChips) {
    chips.push_back(chip(
        "", trArgs("app_routes_more", {std::to_string(p.packages.size() - kAppPresetCardChips)}),
        a.loadIcon));
  }
  Widgets column{
      std::move(caption), std::move(title),
      Wrap(std::move(chips), {.key = Key("chips-" + p.id), .spacing = 6, .runSpacing = 6})};
  // The field is optional; without it the card ends with the chips.
  if (a.destinationField) column.push_back(std::move(a.destinationField));
  // One group per card: its delete and edit buttons say whose they are.
  return Semantics({.key = Key("app-card-" + p.id),
                    .role = SemanticsRole::group,
                    .label = p.name,
                    .child = splitCard(std::move(column), Key(p.id))});
}

}  // namespace quelvo
