#pragma once
// The inbox page: announcements, server notifications and delivered reminders in one list,
// filtered by topic, with hiding (and its undo), the hidden list paged from the backend, mark all
// read and pull to refresh; a tap opens the entry.
#include <memory>
#include <string>

#include "widgets/element.h"

namespace quelvo {

class AnnouncementsPage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "AnnouncementsPage"; }
};
Widget MakeAnnouncementsPage();

class PageRegistry;
// The inbox under its route.
void installInboxPages(PageRegistry& pages);

}  // namespace quelvo
