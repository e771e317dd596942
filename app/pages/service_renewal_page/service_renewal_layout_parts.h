#pragma once
// Small pieces the renewal page's full page and sheet share.
#include <functional>
#include <string>
#include <vector>

#include "models/service_renewal_info.h"
#include "widgets/basic.h"

namespace quelvo {

// A text in a framed, filled box.
Widget ServiceRenewalPageNote(const std::string& text, Key key = {});
Widget ServiceRenewalHeading(const std::string& text);
// A 64-high button for each term, keyed keyPrefix + its pricing id, `chosen` marked; a tap picks
// the term by its pricing id.
Widgets ServiceRenewalTermButtons(BuildContext& context, const std::vector<RenewalOption>& options,
                                  const RenewalOption* chosen, const std::string& keyPrefix,
                                  const std::function<void(const std::string&)>& onPick);

}  // namespace quelvo
