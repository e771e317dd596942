/*
 * Installs a start-up seam that reads the waiting business invitation when it is called, not when
 * installed.
 */
#include "services/links/pending_links.h"

#include "services/links/pending_link_value.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

void installPendingLinkStartupSeams() {
  auto& s = startupSeams();
  s.pendingBusinessInvite.install([] { return pendingLinkValue("business_pending_invitation"); });
}

}  // namespace quelvo
