// The shell's company seams: the pending invitation of the preferences, the accept page, and the
// accounts page behind the settings hub's company entry.
#include "features/business/business_links.h"
#include "foundation/log.h"
#include "pages/business/business_accept_page.h"
#include "pages/business/business_notices.h"
#include "pages/business/business_page.h"
#include "pages/business/company_details.h"
#include "pages/settings/settings_seams.h"
#include "services/my_api/my_api.h"
#include "services/startup/startup_seams.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/builders.h"

namespace quelvo {
namespace {

constexpr Logger kBusinessSeamsLog("BUSINESS LINKS");

// The shell treats preferences it cannot read as nothing pending.
Task<std::optional<std::string>> pendingOrNone() {
  try {
    auto reading = BusinessLinks::instance().pending();
    co_return co_await reading;
  } catch (const std::exception& e) {
    kBusinessSeamsLog.warn("pending invitation unreadable: {}", e.what());
  }
  co_return std::nullopt;
}

}  // namespace

void BusinessLinks::installStartupSeams() {
  auto& s = startupSeams();
  s.pendingBusinessInvite.install(pendingOrNone);
}

void installBusinessPageSeams() { BusinessInvitationStrip::install(); }

void installBusinessPages(PageRegistry& pages) {
  pages.add<LinkPageArgs>(kBusinessInvitationRoute, [](const LinkPageArgs& link) {
    return MakeBusinessAcceptPage(link.value);
  });
  // The company page follows the account: after a change it shows only a notice.
  pages.add<CompanyDetailsArgs>(kCompanyDetailsRoute, [](const CompanyDetailsArgs& args) {
    const CompanyDetailsArgs copy = args;
    return Widget(Builder([copy](BuildContext&) {
      if (!MyAPI::auth() || MyAPI::accountRevision().value() != copy.revision)
        return CompanyAccountChanged();
      return MakeCompanyDetails(copy.company, copy.revision);
    }));
  });
  pages.add<BusinessPageArgs>(kBusinessPageRoute, [](const BusinessPageArgs& args) {
    return MakeBusinessPage(args.onAccountChanging);
  });
  pages.alias(kUnnamedBusinessPageRoute, kBusinessPageRoute);
}

}  // namespace quelvo
