// The plan of picks beside or above the picker while several locations are to be ordered.
#include <algorithm>
#include <cmath>

#include "features/best_location/best_location_plan.h"
#include "pages/change_location/change_location_page_state.h"
#include "pages/settings/order_plan_card.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/focus_traversal.h"
#include "widgets/inherited.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/scrollbar.h"

namespace quelvo {

namespace {
// Puts the plan card next to the location picker and keeps the two in step. _picks, _pickIndex and
// _addingPick hold the plan; changing the active pick also calls _select, so the page's selection
// follows it. _withPlan wraps the picker only while there is a plan with picks, and _planBody
// chooses the layout. The card's measured height feeds back into the next build to size the
// picker.
constexpr double kWideMinWidth = 800;
constexpr double kWideMaxHeight = 700;
constexpr double kCardColumnMax = 380;
}  // namespace

// Grows with the text scale, which is held between 1 and 2: scale 1 gives 400, 1.5 gives 535, and
// 3 counts as 2 and gives 670.
double ChangeLocationPageState::_planPickerMin(BuildContext& context) const {
  const double scale = std::clamp(mediaOf(context).textScale, 1.0, 2.0);
  return 130 + 270 * scale;
}

Widget ChangeLocationPageState::_planCard() {
  OrderPlanCardArgs card;
  for (const auto& pick : _picks) card.picks.push_back({pick.city, pick.country});
  card.activeIndex = _pickIndex;
  card.adding = _addingPick;
  card.hasEntry = _plan && _plan->entry.has_value();
  card.countryLabel = [this](const VpnCountry& c) { return _countryLabel(c); };
  card.cityLabel = [this](const VpnCity& c) { return _cityLabel(c); };
  card.onSelect = [this](int index) {
    if (index < 0 || index >= static_cast<int>(_picks.size())) return;
    setState([&] {
      _userPicked = true;
      _addingPick = false;
      _pickIndex = index;
      // Taken as a copy because _select receives references, which must stay valid even if the
      // list changes.
      const auto pick = _picks[static_cast<size_t>(index)];
      _select(pick.country, pick.city);
    });
  };
  card.onRemove = [this](int index) { _removePick(index); };
  card.onAddToggle = [this] {
    setState([this] {
      _userPicked = true;
      _addingPick = !_addingPick;
    });
  };
  // _planBody measures the card through this key.
  return SizedBox({.key = _planKey, .child = make<OrderPlanCard>(std::move(card))});
}

void ChangeLocationPageState::_removePick(int index) {
  if (index < 0 || index >= static_cast<int>(_picks.size())) return;
  setState([&] {
    _userPicked = true;
    _picks.erase(_picks.begin() + index);
    if (!_picks.empty()) {
      // Keeps the index inside the shortened list. With three picks and the last active, removing
      // it moves index 2 to 1, and the new last pick is selected.
      _pickIndex = std::clamp(_pickIndex, 0, static_cast<int>(_picks.size()) - 1);
      const auto pick = _picks[static_cast<size_t>(_pickIndex)];
      _select(pick.country, pick.city);
    } else {
      // Without a plan _planning() turns false and the picker is shown alone; the selected city
      // stays.
      _plan.reset();
      _pickIndex = 0;
    }
  });
}

// Finds the place for a chosen city: its own pick, else a pick of the same country, else a new one
// in adding mode, else the active one. With Paris active and Berlin second, Lyon replaces Paris
// even while adding; Madrid is appended at 2 when adding and otherwise replaces Paris. Outside
// adding mode the list must not be empty, since the clamp needs an upper bound of at least 0. It
// does not call setState itself.
int ChangeLocationPageState::_pickCity(const VpnCountry& country, const VpnCity& city) {
  int position = -1;
  for (size_t i = 0; i < _picks.size(); ++i)
    if (_picks[i].city.cityId == city.cityId) position = static_cast<int>(i);
  if (position < 0) {
    for (size_t i = 0; i < _picks.size() && position < 0; ++i)
      if (_picks[i].country.id == country.id) {
        _picks[i] = {city, country};
        position = static_cast<int>(i);
      }
  }
  if (position < 0 && _addingPick) {
    _picks.push_back({city, country});
    position = static_cast<int>(_picks.size()) - 1;
  }
  if (position < 0) {
    position = std::clamp(_pickIndex, 0, static_cast<int>(_picks.size()) - 1);
    _picks[static_cast<size_t>(position)] = {city, country};
  }
  _addingPick = false;
  _pickIndex = position;
  _select(country, city);
  return position;
}

Widget ChangeLocationPageState::_withPlan(Widget picker) {
  if (!_planning()) return picker;
  return LayoutBuilder([this, picker](BuildContext& context, const Constraints& box) {
    return _planBody(context, box, picker);
  });
}

Widget ChangeLocationPageState::_planBody(BuildContext& context, const Constraints& box,
                                          Widget picker) {
  const Alive alive = this->alive();
  // The card's real height is known only after layout, so it is read after the frame and used in
  // the next build. The half-pixel tolerance keeps rounding differences from causing endless
  // rebuilds.
  addPostFrameCallback([this, alive] {
    if (!alive || !mounted()) return;
    const Rect rect = _planKey.currentRect();
    if (rect.height > 0 && std::abs(rect.height - _planCardHeight) > 0.5)
      setState([&] { _planCardHeight = rect.height; });
  });
  // Side by side only when wide and low: 900 by 650 qualifies, 900 by 700 is stacked. The card
  // column takes 40 percent of the width up to 380, so 360 at 900 wide.
  if (box.maxWidth >= kWideMinWidth && box.maxHeight < kWideMaxHeight) {
    const double column = std::min(box.maxWidth * 0.4, kCardColumnMax);
    return Row({SizedBox(column, box.maxHeight,
                         FocusTraversalGroup(
                             ScrollView({.key = Key("order-plan-scroll"), .child = _planCard()}))),
                SizedBox(16, 0), Expanded(FocusTraversalGroup(std::move(picker)))},
               {.key = Key("order-plan-wide"), .crossAxisAlignment = CrossAxisAlignment::start});
  }
  // In a box 900 high with a 270 card the picker gets 630. At 600 only 330 would remain, so the
  // minimum of 400 applies and the whole column scrolls.
  const double pickerHeight = std::max(_planPickerMin(context), box.maxHeight - _planCardHeight);
  Widget pickerBox = ScrollNotificationListener(
      [this](const ScrollNotification& n) {
        // When a list inside the picker reaches its end, the leftover movement goes to the outer
        // scroll: 30 of overscroll moves it from 100 to 130.
        if (n.depth > 0 && n.axis == Axis::vertical &&
            n.kind == ScrollNotification::Kind::overscroll && n.overscroll != 0)
          _scroll.jumpTo(_scroll.offset() + n.overscroll);
        return false;
      },
      SizedBox({.height = pickerHeight, .child = std::move(picker)}), Key("order-plan-picker-box"));
  return Scrollbar(
      {.controller = &_scroll,
       .child = ScrollView({.key = Key("order-plan-scroll"),
                            .controller = &_scroll,
                            .child = Column({_planCard(), std::move(pickerBox)},
                                            {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 12})})});
}

Task<void> ChangeLocationPageState::_selectPlannedLocation(Currency isCurrent) {
  const Currency action = _actionCurrency(_actionToken);
  // Both the action and the caller's own condition must hold, so a newer order press also cancels
  // this preselection.
  const Currency current = [action, isCurrent] { return action() && isCurrent(); };
  if (!current()) co_return;
  auto loading = BestLocationPlan::load(current);
  const std::vector<PlannedLocation> planned = co_await loading;
  if (!current()) co_return;
  // The plan is the outer loop, so its stored order decides, not the catalogue's. With no match
  // the selection stays untouched.
  for (const auto& place : planned) {
    for (const auto& country : _countries) {
      if (country.id != place.country) continue;
      for (const auto& city : country.cities()) {
        // A city without a default package is passed over, because _runNewOrder could not order
        // it.
        if (city.cityId != place.city || !city.defaultPackage()) continue;
        _userPicked = true;
        _select(country, city);
        co_return;
      }
    }
  }
}

}  // namespace quelvo
