#pragma once
// The support page: a new message by category with its outcome, the account's tickets with their
// threads, a reply composer per ticket and marking an open ticket resolved; signed in or not, a
// prepared e-mail or a chat with the messenger bot.
#include <memory>
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

class SupportPage : public StatefulWidget {
 public:
  SupportSource source = SupportSource::appSupport;
  std::string draft;
  SupportCategory category = SupportCategory::connection;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "SupportPage"; }
};
Widget MakeSupportPage(SupportSource source, std::string draft, SupportCategory category);

class PageRegistry;
// The support page under its route (opened with SupportPageArgs).
void installSupportPages(PageRegistry& pages);

}  // namespace quelvo
