#pragma once
// The place of a service known only by loose texts (suspended services, renewals, history), and
// the process-wide index of localized city names that lets it show a city in the interface
// language.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/vpn_package_model.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

struct ServicePlace {
  std::string name;
  std::optional<std::string> city;
  std::optional<std::string> countryCode;

  struct Hints {
    std::string country;   // an English country name or a code
    std::string flag;      // a code
    std::string location;  // the region slug
  };
  static ServicePlace resolve(std::string_view language, std::string_view locationName,
                              const Hints& hints);
  static ServicePlace resolve(std::string_view language, std::string_view locationName) {
    return resolve(language, locationName, Hints{});
  }

  // The name, then the city when present, joined by " · ".
  std::string title() const;
  bool operator==(const ServicePlace&) const = default;
};

class ServicePlaceCatalog {
 public:
  using Countries = std::vector<VpnCountry>;
  using Fetch = std::function<Task<DataOrFailure<Countries>>()>;

  // Loads the index once while somebody is signed in; completes at once when nobody is.
  static Task<void> warm();
  static std::optional<std::string> cityName(std::string_view englishName,
                                             std::string_view language, std::string_view slug);
  // Raised by one after each successful load.
  static ValueNotifier<int>& revision();

  // Where the catalogue comes from: the full package list.
  static Fetch& fetch();
  static void resetForTest();

 private:
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  static Task<void> _load(Fetch fetch, uint64_t generation);
  static void _index(const Countries& countries);
};

}  // namespace quelvo
