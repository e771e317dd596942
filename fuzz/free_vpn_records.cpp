// The free tariff's answers as home reads them: the capabilities, the locations list, a failure's
// reason and the saved configuration made into the pseudo service. Any JSON gives a record (or
// none) without failing, and what the records promise holds.
#include <string>

#include "fuzz_input.h"
#include "models/free_vpn_capabilities.h"
#include "models/free_vpn_location.h"
#include "pages/home/free_offers_on_home.h"
#include "services/my_api/free_vpn_api.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;

  const auto parsed = FreeVpnCapabilities::fromJson(value);
  const FreeVpnCapabilities caps = parsed.ok() ? *parsed : FreeVpnCapabilities();
  if (parsed.ok()) {
    const auto codes = caps.directCountryCodes();
    FUZZ_CHECK(caps.defaultDomesticProfile || codes.size() == caps.domesticProfiles.size());
  } else {
    FUZZ_CHECK(!parsed.error().message.empty());
  }
  FUZZ_CHECK(!caps.ready() || (caps.available && caps.limits));
  if (caps.limits) FUZZ_CHECK(caps.limits->maxClients > 0 && caps.limits->rateMbps > 0);
  if (caps.upsell) FUZZ_CHECK(caps.upsell->withoutSums().hasSums() == false);

  const nlohmann::json* list = value.is_object() ? jsonMember(value, "locations") : nullptr;
  SavedFreeInputs in;
  for (const auto& l : FreeVpnLocation::listFromJson(list ? *list : value, "en")) {
    FUZZ_CHECK(l.cityId > 0);
    FUZZ_CHECK(l.countryCode.empty() || isIsoCountry(l.countryCode));
    in.locations.push_back({l.cityId, l.label, l.countryCode});
  }
  (void)FreeVpnApi::reasonOf(value);

  in.config = value;
  const auto service = buildSavedFreeService(in);
  FUZZ_CHECK(service.has_value() == savedFreeCityIds(value).has_value());
  if (service) FUZZ_CHECK(service->id == kSavedFreeServiceId && !service->location.empty());
  return 0;
}
