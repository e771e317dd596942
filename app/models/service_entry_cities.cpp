/*
 * Reads the two entry-city answers and resolves city codes against them. Both readers share one
 * template for their common fields, which trims and lower-cases the codes. Lookups normalise their
 * argument the same way, so " MOW " and "mow" name the same city.
 */
#include "models/service_entry_cities.h"

#include <nlohmann/json.hpp>

#include "models/place_text.h"

namespace quelvo {
namespace {

namespace serviceEntryCitiesRj = record_json;

std::string code(std::string_view text) { return lowerAscii(place_text::trimmed(text)); }

// An empty code becomes "auto", so selectedMode is never empty after parsing.
std::string mode(const RecordJson& object) {
  std::string m =
      code(serviceEntryCitiesRj::text(serviceEntryCitiesRj::member(object, "selected_mode")));
  return m.empty() ? "auto" : m;
}

// The service pair and city fields both answers carry (each reads "paired" by its own default).
template <typename Answer>
void readEntryPairing(const RecordJson& object, Answer& out) {
  out.entryServiceId =
      serviceEntryCitiesRj::text(serviceEntryCitiesRj::member(object, "entry_service_id"));
  out.exitServiceId =
      serviceEntryCitiesRj::text(serviceEntryCitiesRj::member(object, "exit_service_id"));
  out.currentCity =
      code(serviceEntryCitiesRj::text(serviceEntryCitiesRj::member(object, "current_city")));
  out.selectedMode = mode(object);
}

}  // namespace

ServiceEntryCitiesState ServiceEntryCitiesState::fromJson(const RecordJson& object) {
  ServiceEntryCitiesState s;
  s.paired = serviceEntryCitiesRj::trueOnly(serviceEntryCitiesRj::member(object, "paired"));
  readEntryPairing(object, s);
  s.cooldownRemainingSeconds =
      serviceEntryCitiesRj::truncatedInteger(
          serviceEntryCitiesRj::member(object, "cooldown_remaining_seconds"))
          .value_or(0);
  if (const RecordJson* cities = serviceEntryCitiesRj::member(object, "cities");
      cities != nullptr && cities->is_array()) {
    for (const auto& item : *cities) {
      // Entries that are not objects are dropped without affecting the rest of the list.
      if (item.is_object()) s.cities.push_back(EntryCityOption::fromJson(item));
    }
  }
  return s;
}

bool ServiceEntryCitiesState::isCityAvailable(std::string_view raw) const {
  const std::string c = code(raw);
  if (c == "auto") return true;
  // The current and the selected city count as available even when the list marks them otherwise.
  // The empty check keeps a blank code from matching an empty currentCity.
  if (!c.empty() && (c == code(currentCity) || c == code(selectedMode))) return true;
  if (cities.empty()) return true;
  for (const auto& option : cities) {
    // The first entry with this code decides. Only a listed city can be refused: a code missing
    // from the list, or an empty list, gives true.
    if (option.code == c) return option.available;
  }
  return true;
}

ChangeEntryCityResult ChangeEntryCityResult::fromJson(const RecordJson& object) {
  ChangeEntryCityResult r;
  r.paired = serviceEntryCitiesRj::notFalse(serviceEntryCitiesRj::member(object, "paired"));
  readEntryPairing(object, r);
  return r;
}

// Two spellings may share one key, as "led" and "spb" do; an empty code gets the "auto" label like
// an unknown one.
std::string entryCityLabelKey(std::string_view raw) {
  const std::string c = code(raw);
  if (c == "mow" || c == "msk") return "entry_city_mow";
  if (c == "led" || c == "spb") return "entry_city_led";
  if (c == "ovb") return "entry_city_ovb";
  if (c == "kaz") return "entry_city_kaz";
  return "entry_city_auto";
}

}  // namespace quelvo
