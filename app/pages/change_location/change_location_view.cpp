// What the change-location page shows.
#include <cmath>

#include "features/best_location/location_rtt_label.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "localization/translations.h"
#include "pages/change_location/change_location_page_state.h"
#include "pages/change_location/location_picker.h"
#include "utils/app_asset.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/buttons/text_by_icon_button.h"
#include "widgets/checkout/free_activation_entry.h"
#include "widgets/focus_traversal.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

// Compared with the height left above the keyboard: 800 with 300 taken by the bottom inset counts
// as 500, and the picture for an empty page is then left out.
constexpr double kCompactHeight = 650;

TextStyle hintStyle() {
  return {.family = std::string("Raleway"), .size = 13.0, .color = app_colors::dimText};
}

Widget Hint(const std::string& text, Key key) {
  return Text(text, {.key = std::move(key), .style = hintStyle(), .align = TextAlign::center});
}

// The content lays itself out for the width the page is given, as if that were the screen.
Widget pageWidthAsScreen(Widget child) {
  return LayoutBuilder([child](BuildContext& context, const Constraints& box) {
    MediaData media = mediaOf(context);
    // An unbounded box reports an infinite width; the media width is kept then, since nothing can
    // be laid out from infinity.
    if (std::isfinite(box.maxWidth)) media.size.width = box.maxWidth;
    return Provide(media, child);
  });
}

}  // namespace

// Builds one column from the state flags, top to bottom. Loading, picker and error are tested
// apart from each other, so a reload with countries already present shows the loading line above
// the picker. _busy removes the action button and stops the free entry, but the picker stays on
// screen.
Widget ChangeLocationPageState::build(BuildContext& context) {
  const auto& a = widget().args;
  BuildContext* at = &context;
  const MediaData& media = mediaOf(context);
  const bool compact = media.size.height - media.viewInsets.bottom < kCompactHeight;
  Widgets children;
  if (!compact && _countries.empty())
    children.push_back(Image(
        {.asset = "images/buttons/server_settings/connectivity.png", .width = 160, .height = 160}));
  // Nopay mode requires nopaySource: the hint, the delay labels and the probe are all taken from
  // it.
  if (_isNopayMode())
    if (auto hint = a.nopaySource->hint())
      children.push_back(Hint(*hint, Key("nopay-switches-hint")));
  // The two slot hints exclude each other; shared-slot mode shows its own text in place of this
  // one.
  if (a.slotOnly && !_sharedSlotMode())
    children.push_back(Hint(tr("subscription_slot_only_hint"), Key("slot-only-hint")));
  if (_sharedSlotMode())
    children.push_back(Hint(tr(a.addSharedSlot ? "shared_add_slot_hint" : "shared_slot_only_hint"),
                            Key("shared-slot-hint")));
  const bool free = _freeEntryShown();
  // Tests _busy again at the moment of the tap, because an action may have begun after the entry
  // was built.
  auto freeTap = [this] {
    if (!_busy) _openFree();
  };
  if (free && a.freeEntryPlacement == "top")
    children.push_back(MakeFreeActivationEntry(
        {.onTap = _busy ? std::function<void()>() : freeTap, .limits = a.freeLimits}));
  if (_loading) {
    children.push_back(Column({PrimaryLoading(24, Key("change-location-loading")),
                               Hint(tr("please_wait_for_the_connection_data"), {})},
                              {.mainAxisSize = MainAxisSize::min, .spacing = 8}));
  }
  if (!_countries.empty()) {
    LocationPickerArgs picker;
    picker.countries = _countries;
    if (_country) picker.selectedCountryId = _country->id;
    if (_city) picker.selectedCityId = _city->cityId;
    picker.onSelected = [this](const VpnCountry& country, const VpnCity& city) {
      _onPickerSelected(country, city);
    };
    if (_isNopayMode()) {
      // The source is captured by value, so the callback kept inside the picker does not refer
      // back to the page's argument object.
      picker.rttLabel = [source = a.nopaySource](const VpnCountry& country,
                                                 const std::optional<VpnCity>& city) {
        return source->rttLabel(country, city);
      };
    } else {
      picker.rttLabel = [](const VpnCountry& country, const std::optional<VpnCity>& city) {
        return LocationRttLabel::forLocation(country, city);
      };
    }
    // An empty onFindBest is what makes the picker leave out its best-location card.
    if (_canFindBest()) picker.onFindBest = [this] { spawn(_openBestLocation(), "best location"); };
    picker.keptBest = _bestRun.kept();
    picker.rttProbe = _isNopayMode() ? a.nopaySource->rttProbe() : PickerRttRefresher::stockProbe();
    // The selection is adjusted before setState, so whatever that changes is part of the same
    // rebuild. Nothing is touched once the page is unmounted.
    picker.onRttMeasured = [this] {
      if (!mounted()) return;
      _applyMeasuredSelection();
      setState();
    };
    // Picker and spacer each take the remaining height, which keeps the controls that follow at
    // the bottom in either case.
    children.push_back(Expanded(_withPlan(make<LocationPicker>(std::move(picker)))));
  } else {
    children.push_back(Spacer());
  }
  if (free && a.freeEntryPlacement != "top")
    children.push_back(MakeFreeActivationEntry(
        {.onTap = _busy ? std::function<void()>() : freeTap, .limits = a.freeLimits}));
  // The retry button is offered only when a failure left the page without countries; with a list
  // on screen the error text stands alone.
  if (_error && !_loading && _countries.empty()) {
    children.push_back(Center(
        TextByIconButton({.key = Key("change-location-retry"),
                          .text = tr("get_packages"),
                          .onPressed = [this] { spawn(loadPackages(), "change location load"); },
                          .backgroundColor = Color::argb(0xFF13233F),
                          .borderColor = Color::argb(0xFF2A3D63),
                          .iconAsset = appAsset("assets/images/buttons/home/add_dark.png")})));
  }
  if (!_loading && !_busy) {
    // Move wording wins over plan wording. Otherwise a plan with three picks gives the plural text
    // for 3, and a missing plan or an empty pick list gives the plain select text.
    const bool moveMode = _isChangeLocationMode() || _isNopayMode();
    const std::string text =
        moveMode ? tr("change_location")
        : (_plan && !_picks.empty())
            ? trPlural("order_several_button", static_cast<double>(_picks.size()))
            : tr("select");
    const std::string label = upperCase(text, Translations::language());
    children.push_back(Center(PrimaryTextButton(
        {.key = Key("change-location-button"), .text = label, .onPressed = [this] {
           // Nopay is tested first and so takes precedence over a new order; whatever is neither
           // is submitted as a move. The new-order path is called directly, while the other two
           // are spawned as tasks.
           if (_isNopayMode()) {
             spawn(_applyNopayLocation(), "nopay apply");
           } else if (_isNewOrderMode()) {
             _selectLocationIntent();
           } else {
             spawn(_submitChangeLocation(), "move");
           }
         }})));
  }
  if (_busy) children.push_back(Center(PrimaryLoading(24, Key("change-location-busy"))));
  if (_error)
    children.push_back(Text(*_error, {.key = Key("change-location-error"),
                                      .style = {.size = 14.0, .color = app_colors::errorRed},
                                      .align = TextAlign::center}));
  return PrimaryBackground(
      Column(
          {
              QuelvoAppBar(
                  {.title = Text(tr("choose_location"), {.style = {.family = std::string("Raleway"),
                                                                   .size = 18.0,
                                                                   .weight = FontWeight::semiBold,
                                                                   .color = Colors::white}}),
                   .leading = GestureDetector(
                       {.key = Key("change-location-back"),
                        .onTap = [at] { MyNavigator::pop(*at); },
                        .label = tr("back"),
                        .child = Icon(Icons::arrowBack, {.color = Colors::white})})}),
              Expanded(UnfocusOnTapOutside(Padding(
                  EdgeInsets::only(16, 8, 16, 16),
                  pageWidthAsScreen(Column(
                      std::move(children),
                      {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 10}))))),
          },
          {.crossAxisAlignment = CrossAxisAlignment::stretch}),
      BgType::simple, Key("change-location-page"));
}

}  // namespace quelvo
