/*
 * Draws a button that shows one entry of a list and, when tapped, opens a sheet with the entries
 * and reports the picked position to the host. The tap starts a coroutine that copies what the
 * sheet needs, waits for the sheet to close and then calls onPicked. The closed button and the
 * sheet rows go through one drawing function. What passes between them is a position into labels
 * and flags, so the two vectors must be equally long. Nothing here changes the shown value: the
 * host has to rebuild with a new look.
 */
#include "widgets/free/free_location_selector.h"

#include <any>
#include <memory>
#include <utility>

#include "foundation/task.h"
#include "utils/app_asset.h"
#include "widgets/basic.h"
#include "widgets/bottom_sheet.h"
#include "widgets/image_data.h"
#include "widgets/navigator.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

constexpr Color kFreeSelectorFill = Color::rgb(0x1A2C57);
constexpr const char* kFreeSelectorArrow = "assets/images/buttons/arrow_right.png";
constexpr const char* kFreeSelectorChecked = "assets/images/buttons/checkmark_fill.png";
constexpr const char* kFreeSelectorTick = "assets/images/buttons/tick.png";

Widget freeSelectorFlag(const std::string& code) {
  // An empty Widget tests false, which lets the caller leave out the flag together with its gap.
  if (code.empty()) return Widget();
  return Padding(
      EdgeInsets::only(0, 0, 10, 0),
      ClipRounded(
          BorderRadius::circular(3),
          Image({.asset = flagAsset(code), .width = 24.0, .height = 18.0, .fit = BoxFit::cover})));
}

// The look of the closed selector and of each sheet entry.
Widget freeSelectorButton(Key key, const std::string& text, const std::string& flag,
                          const char* trailing, double height, double fontSize,
                          std::function<void()> onTap, const std::string& name = {}) {
  Widgets line;
  if (Widget f = freeSelectorFlag(flag)) line.push_back(std::move(f));
  line.push_back(Expanded(Text(text, {.style = {.size = fontSize, .color = Colors::white},
                                      .maxLines = 1,
                                      .overflow = TextOverflow::ellipsis})));
  line.push_back(SizedBox(8, 0));
  line.push_back(Image({.asset = appAsset(trailing), .width = 18.0, .height = 18.0}));
  // An empty onTap turns off both the gesture and the semantics entry, while the colours stay the
  // same. onTap is used twice below, so the first use must not move it away.
  const bool enabled = bool(onTap);
  // With the name "City" and the text "Berlin", the label is City and the value Berlin. Sheet
  // entries pass no name, so their text is the label and there is no value.
  return MakeTvFocusRing(
      Semantics({.role = SemanticsRole::button,
                 .label = name.empty() ? text : name,
                 .value = name.empty() ? std::nullopt : std::optional<std::string>(text),
                 .enabled = enabled,
                 .onPress = onTap,
                 .child = GestureDetector(
                     {.key = std::move(key),
                      .onTap = onTap,
                      .enabled = enabled,
                      .child = Container(
                          {.height = height,
                           .padding = EdgeInsets::symmetric(16, 0),
                           .decoration = BoxDecoration{.color = kFreeSelectorFill,
                                                       .radius = BorderRadius::circular(12)},
                           .child = Row(std::move(line))})})}),
      12);
}

struct FreeSelectorSheetArgs {
  std::optional<size_t> shown;
  std::vector<std::string> labels, flags;
};

Widget freeSelectorSheet(BuildContext& context, const FreeSelectorSheetArgs& a) {
  BuildContext* at = &context;
  Widgets rows;
  for (size_t i = 0; i < a.labels.size(); ++i) {
    if (i > 0) rows.push_back(SizedBox(0, 8));
    // An empty shown compares unequal to every i, so then no row gets the kFreeSelectorChecked
    // image.
    rows.push_back(freeSelectorButton(
        Key("free-selector-entry-" + std::to_string(i)), a.labels[i], a.flags[i],
        a.shown == i ? kFreeSelectorChecked : kFreeSelectorTick, 55, 16, [at, i] {
          // std::any matches exact types, so i has to stay a size_t, the result type _open asks
          // for.
          if (NavigatorState* nav = navigatorOf(*at)) nav->pop(std::any(i));
        }));
  }
  return PrimaryBackground(ScrollView(
      {.padding = EdgeInsets::all(24), .child = Column(std::move(rows)), .shrinkWrap = true}));
}

class FreeSelectorState;

class FreeSelectorWidget : public StatefulOf<FreeSelectorWidget, FreeSelectorState> {
 public:
  FreeSelectorLook look;
  std::string typeName() const override { return "FreeLocationSelector"; }
};

class FreeSelectorState : public State<FreeSelectorWidget> {
 public:
  Widget build(BuildContext&) override {
    const FreeSelectorLook& l = widget().look;
    // shown indexes both vectors unchecked; FreeLocationSelector sets it in the loop that fills
    // them.
    const std::string text = l.shown ? l.labels[*l.shown] : l.emptyText;
    const std::string flag = l.shown ? l.flags[*l.shown] : std::string();
    std::function<void()> onTap;
    if (l.onPicked) onTap = [this] { spawn(_open(), "free location selector"); };
    return freeSelectorButton({}, text, flag, kFreeSelectorArrow, 52, 14, std::move(onTap), l.name);
  }

 private:
  Task<void> _open() {
    const FreeSelectorLook& l = widget().look;
    FreeSelectorSheetArgs args{l.shown, l.labels, l.flags};
    // The positions map to the values this sheet shows, whatever the host rebuilds meanwhile.
    const std::function<void(size_t)> onPicked = l.onPicked;
    // Taken before the wait, because this state may be gone when the coroutine resumes.
    const Alive alive = this->alive();
    auto shown = showModalBottomSheet<size_t>(
        context(), {.builder = [args](BuildContext& c) { return freeSelectorSheet(c, args); },
                    .name = "free-location-selector-sheet",
                    .style = {.scrollControlled = true, .background = Color::argb(0x00000000)},
                    .barrierColor = Color::argb(0x00000000)});
    const std::optional<size_t> picked = co_await shown;
    // alive is a local of the coroutine and is tested before mounted(), which reads this object.
    // onPicked can be empty if the host dropped the callback between the build and the tap, and
    // calling an empty std::function throws.
    if (!picked || !alive || !mounted() || !onPicked) co_return;
    onPicked(*picked);
  }
};

}  // namespace

Widget FreeLocationSelectorView(FreeSelectorLook look) {
  auto w = std::make_shared<FreeSelectorWidget>();
  // The key is copied first, because the next line moves look away.
  w->key = look.key;
  w->look = std::move(look);
  return Widget(std::move(w));
}

}  // namespace quelvo
