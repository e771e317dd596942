#include "widgets/free/free_offer_subtitle.h"

#include "localization/translations.h"

namespace quelvo {

std::string freeOfferSubtitle(const std::optional<FreeVpnLimits>& limits) {
  return tr("free_offer_subtitle", {{"clients", std::to_string(limits ? limits->maxClients : 0)}});
}

}  // namespace quelvo
