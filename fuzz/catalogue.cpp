// The location catalogue and entry-city records: what reads writes back and reads again to the
// same text, and the derived operations never fail.
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/service_entry_cities.h"
#include "models/vpn_package_model.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::ordered_json value = fuzz::parseOrdered(fuzz::text(data, size));
  if (value.is_discarded()) return 0;
  try {
    for (const VpnCountry& country : readVpnCountries(value)) {
      const std::string once = country.toJson().dump();
      const VpnCountry again = VpnCountry::fromJson(RecordJson::parse(once));
      FUZZ_CHECK(again.toJson().dump() == once);
      (void)country.cities();
      (void)country.defaultCity();
      (void)country.worksFromRussia();
      (void)cleanCityName(country.id);
    }
  } catch (const RecordTypeError&) {
    // A member of the wrong kind refuses the whole list; the wrapper maps it to a failure.
  }
  if (value.is_object()) {
    const auto state = ServiceEntryCitiesState::fromJson(value);
    (void)state.isCityAvailable(state.currentCity);
    (void)ChangeEntryCityResult::fromJson(value);
  }
  return 0;
}
