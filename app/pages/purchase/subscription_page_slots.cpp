// The slots of a one-time order of several VPNs: the first take the places the page was opened
// with, every further one a place picked in the slot sheet.
#include <algorithm>
#include <utility>

#include "localization/translations.h"
#include "pages/purchase/slot_location_picker.h"
#include "pages/purchase/subscription_page_state.h"
#include "services/my_api/package_list_api.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "utils/one_time_quantity.h"

namespace quelvo {
namespace {

// A row's extra index: the row less the primary count, at least 1 (the first extra follows the
// single fallback place).
size_t slotExtraIndex(size_t row, size_t primaryCount) {
  // With 2 primary places, row 3 is extra 1; with none, row 1 is extra 0. Rows below the base also
  // give 0, the same as the first extra, so callers must rule out fixed rows first.
  const size_t base = std::max<size_t>(primaryCount, 1);
  return row >= base ? row - base : 0;
}

}  // namespace

std::vector<OrderLocation> SubscriptionPageState::_primaryPlaces() const {
  return widget().inputs.locations;
}

// Gives the place for a page opened with a country but no location list. An empty city id becomes
// nullopt, leaving the country alone; no country means no place at all.
std::optional<OrderLocation> SubscriptionPageState::_fallbackPlace() const {
  const auto& in = widget().inputs;
  if (in.countryId.empty()) return std::nullopt;
  return OrderLocation{
      .groupId = in.countryId,
      .cityId = in.cityId.empty() ? std::nullopt : std::optional<std::string>(in.cityId)};
}

std::vector<std::optional<OrderLocation>> SubscriptionPageState::_slotPlaces() const {
  if (recurring_ || _shared()) return {};
  std::vector<std::optional<OrderLocation>> extras;
  for (const auto& e : extras_) {
    // An unpicked extra stays in the list as an empty entry. Skipping it would move later picks
    // one slot forward.
    if (!e) {
      extras.emplace_back();
      continue;
    }
    extras.push_back(OrderLocation{.groupId = e->country.id, .cityId = e->city.cityId});
  }
  return oneTimeSlotPlaces(_primaryPlaces(), quantity_, extras, _fallbackPlace());
}

// Recounts from extras_ on each call, so _pickSlot can ask within the same setState that stored a
// pick.
int SubscriptionPageState::_slotsMissing() const { return oneTimeSlotsMissing(_slotPlaces()); }

// Counts the leading rows the user can't change. Two primary places at quantity 5 give 2, three at
// quantity 1 give 1, and no primary places still give 1 for the fallback.
size_t SubscriptionPageState::_fixedSlots() const {
  const size_t primary = _primaryPlaces().size();
  return std::min<size_t>(primary > 0 ? primary : 1, static_cast<size_t>(quantity_));
}

// Returns one row per slot in slot order, with nullopt where a place is still to be picked, so a
// row's index can be handed back to _pickSlotLocation or _removeSlotLocation.
std::vector<std::optional<OneTimeSlotRow>> SubscriptionPageState::_slotRows() const {
  const auto& in = widget().inputs;
  const std::string language = Translations::language();
  const auto places = _slotPlaces();
  const size_t fixed = _fixedSlots();
  std::vector<std::optional<OneTimeSlotRow>> rows;
  for (size_t i = 0; i < places.size(); ++i) {
    if (!places[i]) {
      rows.emplace_back();
      continue;
    }
    // Picked rows carry their own city and country, so they are named without searching the
    // catalogue.
    if (i >= fixed) {
      const size_t extra = slotExtraIndex(i, _primaryPlaces().size());
      if (extra < extras_.size() && extras_[extra]) {
        const SubscriptionSlotExtra& e = *extras_[extra];
        rows.push_back(OneTimeSlotRow{e.city.displayName(language), e.country.displayName(language),
                                      e.country.flag});
        continue;
      }
    }
    // A fixed row: named from the catalogue when the page has it, else from the route.
    OneTimeSlotRow row{.country = places[i]->groupId};
    bool named = false;
    if (countries_) {
      for (const auto& country : *countries_) {
        if (country.id != places[i]->groupId) continue;
        // The city starts empty and is filled when the place's city id is found, so a place with
        // just a country shows no city.
        row = {
            .city = std::string(), .country = country.displayName(language), .flag = country.flag};
        for (const auto& city : country.cities()) {
          if (places[i]->cityId && city.cityId == *places[i]->cityId) {
            row.city = city.displayName(language);
          }
        }
        named = true;
      }
    }
    // The route is matched by position, leg i naming row i. Past its end the row keeps the bare
    // group id as its country.
    if (!named && i < in.selectedRoute.size()) {
      const RouteLeg& leg = in.selectedRoute[i];
      row = {.city = leg.city, .country = leg.country, .flag = leg.flag};
    }
    rows.push_back(row);
  }
  return rows;
}

// The countries that can be bought: those with a package priced for sale.
std::vector<VpnCountry> SubscriptionPageState::_buyableCountries() const {
  std::vector<VpnCountry> out;
  // Before the catalogue is loaded the result is empty, which is why _pickSlot loads it before
  // opening the picker.
  if (!countries_) return out;
  for (const auto& country : *countries_) {
    const bool onSale = std::any_of(country.packages.begin(), country.packages.end(),
                                    [](const VpnPackage& p) { return !p.pricing.empty(); });
    if (onSale) out.push_back(country);
  }
  return out;
}

// Clamps to 1 through 20, so 0 becomes 1 and 25 becomes 20. Quantity and extras change in one
// setState, so no build sees a new count with the old extras.
void SubscriptionPageState::_setQuantity(int quantity) {
  if (busy_) return;
  quantity = std::clamp(quantity, 1, kPersonalOneTimeMaxQuantity);
  setState([&] {
    quantity_ = quantity;
    extras_ = oneTimeExtrasFor(extras_, static_cast<int>(_primaryPlaces().size()), quantity);
    error_.reset();
  });
}

void SubscriptionPageState::_pickSlotLocation(size_t row) {
  // Fixed rows have no extra to fill. The loading flag stops a second tap from starting another
  // catalogue request.
  if (row < _fixedSlots() || catalogLoading_ || busy_) return;
  spawn(_pickSlot(row), "purchase slot location");
}

// Loads the catalogue on first use and keeps it in countries_ for later picks, then shows the
// picker and stores the choice. Closing the picker without a choice changes nothing.
Task<void> SubscriptionPageState::_pickSlot(size_t row) {
  const Alive alive = this->alive();
  if (!countries_) {
    setState([this] { catalogLoading_ = true; });
    OwnerTest owner = [this, alive] { return std::optional<bool>(alive && _current()); };
    auto loading =
        PackageListApi::getFullPackageList({.accountScope = *scope_, .isCurrent = owner});
    const DataOrFailure<std::vector<VpnCountry>> list = co_await loading;
    if (!alive || !_current()) co_return;
    // countries_ stays unset on failure, so the next tap tries the load again.
    if (!list.isSuccess() || !list.value()) {
      setState([this] {
        catalogLoading_ = false;
        error_ = tr("one_time_slots_catalog_failed");
      });
      co_return;
    }
    setState([&] {
      catalogLoading_ = false;
      countries_ = *list.value();
    });
  }
  // The picker takes a slot number counted from 1: row 2 is shown as slot 3.
  auto picking = showSlotLocationPicker(context(), _buyableCountries(), static_cast<int>(row) + 1);
  const std::optional<SlotLocationPick> pick = co_await picking;
  if (!alive || !_current() || !pick) co_return;
  const size_t extra = slotExtraIndex(row, _primaryPlaces().size());
  setState([&] {
    // Slots can be filled out of order. Storing extra 2 in an empty list grows it to three
    // entries, the first two still without a place.
    if (extras_.size() <= extra) extras_.resize(extra + 1);
    extras_[extra] = SubscriptionSlotExtra{pick->city, pick->country};
    // Checked after the pick is stored, so the last missing slot takes the notice down and an
    // earlier one leaves it up.
    if (_slotsMissing() == 0) slotsNotice_ = false;
    error_.reset();
  });
  TelemetryProps props = {{"placement", "subscription_page_slot"},
                          {"group_id", pick->country.id},
                          {"city_id", pick->city.cityId},
                          {"slot", static_cast<int64_t>(row) + 1}};
  spawn(TrialOfferAnalytics::recordEvent("location_selected", std::move(props)),
        "location_selected");
}

void SubscriptionPageState::_removeSlotLocation(size_t row) {
  if (row < _fixedSlots() || busy_) return;
  const size_t extra = slotExtraIndex(row, _primaryPlaces().size());
  if (extra >= extras_.size() || !extras_[extra]) return;
  // Empties the entry instead of erasing it, so later picks keep their rows. Clearing extra 0 of
  // two leaves extra 1 where it was.
  setState([&] { extras_[extra].reset(); });
}

}  // namespace quelvo
