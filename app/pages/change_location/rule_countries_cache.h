#pragma once
// The country presets of the split rules ("country:XX" below "/split-tunneling/presets"), named in
// the user's language and sorted by name; read once per page.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "services/page_route_args.h"

namespace quelvo {

class RuleCountriesCache {
 public:
  // The list read before, else a fresh read, kept only while `current` holds after it. Empty on
  // any failure.
  Task<std::vector<RuleCountry>> load(AccountRequestScope scope, std::string language,
                                      std::function<bool()> current);

 private:
  std::optional<std::vector<RuleCountry>> countries_;
};

}  // namespace quelvo
