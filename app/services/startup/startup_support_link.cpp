/*
 * Builds the support page address for a language and hands it to the launcher, throwing when
 * nothing takes it.
 */
#include "services/startup/startup_support_link.h"

#include <glib.h>

#include <stdexcept>

#include "localization/locale_tag.h"
#include "services/my_api/site_endpoint.h"
#include "services/quelvo_outbound_links.h"

namespace quelvo {

std::string startupSupportUri(const std::string& languageCode) {
  std::string code;
  // Only the part before the first separator counts, in lower case: "ZH_Hant" becomes "zh" and
  // selects "/cn".
  for (char c : languageCode) {
    if (c == '-' || c == '_') break;
    code += static_cast<char>(g_ascii_tolower(c));
  }
  const std::string prefix = code == "ru" ? "/ru" : code == "zh" ? "/cn" : "";
  return SiteEndpoint::_current() + prefix + "/support";
}

Task<void> openStartupSupport() {
  const std::string uri = startupSupportUri(LocaleTag::platformDefault().languageCode);
  const bool taken = co_await launchUrl(uri);
  if (!taken) throw std::runtime_error("no handler took " + uri);
}

}  // namespace quelvo
