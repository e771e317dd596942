// The daemon's blocked-site history as the page and the banner read it: any text gives a list
// (possibly empty) without failing, every event in it has a host, and each gets its age text.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "pages/settings/blocked_sites_page.h"
#include "services/split_routing/split_blocked_sites.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  for (const BlockedSite& site : BlockedSite::listFromJson(text)) {
    if (site.host.empty() || site.rule.empty()) std::abort();
    // The page's age text of each event, seen from a fixed now.
    (void)blockedSiteAgo(site.at,
                         std::chrono::system_clock::time_point(std::chrono::hours(493000)));
  }
  return 0;
}
