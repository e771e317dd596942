// The catalogue's countries as the quiz offers them.
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "foundation/cancellation.h"
#include "localization/catalog_names.h"
#include "localization/text_case.h"
#include "models/place_text.h"
#include "models/vpn_name_entries.h"
#include "services/my_api/package_list_api.h"

namespace quelvo {

// Awaits the package list and gives one quiz row per usable country, in list order. A failed or
// valueless answer ends as an empty list, so the caller sees no error, just no countries.
Task<std::vector<NopayQuizCountry>> NopayBcLive::countries(std::string language) {
  std::vector<NopayQuizCountry> out;
  try {
    auto loading = PackageListApi::getFullPackageList();
    const DataOrFailure<std::vector<VpnCountry>> list = co_await loading;
    if (!list.isSuccess() || !list.value()) co_return out;
    for (const VpnCountry& country : *list.value()) {
      const std::string flag = place_text::trimmed(country.flag);
      // Dropping a country here also drops its cities.
      if (flag.size() != 2) continue;
      const std::string code = upperAscii(flag);
      // With a flag of " De " the row's code becomes "DE" while the name lookup gets "de".
      const std::string lower = lowerAscii(flag);
      NopayQuizCountry row;
      row.code = code;
      const std::optional<std::string> name =
          localizedCatalogName(vpnNameEntries(country.names), language, lower);
      row.name = name ? *name : tr("no_name");
      for (const VpnCity& city : country.cities()) {
        const std::optional<std::string> cityName =
            localizedCatalogName(vpnNameEntries(city.names), language);
        row.cities.push_back(cityName ? *cityName : city.cityId);
      }
      out.push_back(std::move(row));
    }
  } catch (...) {
    // A cancelled wait must leave as an exception; after other errors the rows built so far are
    // dropped, so a half-filled list is not returned.
    rethrowIfCancelled();
    out.clear();
  }
  co_return out;
}

}  // namespace quelvo
