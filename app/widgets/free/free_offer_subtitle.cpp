/*
 * Picks the plural form by the client count, and fills the same number into the text's "clients"
 * placeholder.
 */
#include "widgets/free/free_offer_subtitle.h"

#include "localization/translations.h"

namespace quelvo {

std::string freeOfferSubtitle(const std::optional<FreeVpnLimits>& limits) {
  const int64_t clients = limits ? limits->maxClients : 0;
  return trPlural("free_offer_subtitle", double(clients), {{"clients", std::to_string(clients)}});
}

}  // namespace quelvo
