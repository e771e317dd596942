#pragma once
// The sheet in which a flow-B user picks the one country the VPN is for: the service's catalogue
// joined with every country where the trial can test an exit, testable ones first, searchable
// by country or city name, each marked with what a test of it would use.
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/flow_b/nopay_quiz_records.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/task.h"
#include "widgets/element.h"

namespace quelvo {

// The chosen country, or none when the sheet was dismissed.
Task<std::optional<NopayQuizCountry>> showNopayQuizCountrySheet(
    BuildContext& context, NopayEngine& engine, std::vector<NopayQuizExit> exits,
    std::optional<std::string> countryWanted);

// Catalogue first (the first of a code wins), then the exits' countries it lacks; testable
// countries first, each group by name in plain character order.
std::vector<NopayQuizCountry> nopayQuizCountryMerge(const std::vector<NopayQuizCountry>& loaded,
                                                    const std::vector<NopayQuizExit>& exits);
// The countries whose name or one of whose cities contains the query, ignoring case.
std::vector<NopayQuizCountry> nopayQuizCountryFilter(const std::vector<NopayQuizCountry>& all,
                                                     const std::string& query);

}  // namespace quelvo
