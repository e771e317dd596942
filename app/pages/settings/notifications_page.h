#pragma once
// The signed-in user's notification settings: master and e-mail switches, the permission with a
// way to ask for it, the FREE plan's condition, the reminder categories, frequency and quiet
// hours, a test notice and the number of planned reminders. Every change is shown at once, saved
// for the owner and uploaded by the store.
#include <memory>
#include <string>

#include "foundation/test_mode.h"
#include "widgets/element.h"

namespace quelvo {

class NotificationsPage : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "NotificationsPage"; }
};

Widget MakeNotificationsPage();

// Off in tests: the FREE banner's button asks for the permission after its save.
inline TestModeSwitch notificationsPermissionAsk;

// The page's built-in texts (not translation keys) in the locale's language: Russian, Chinese,
// else English. `part` is one of "email_title", "email_desc", "badge_met", "badge_unmet",
// "headline_met", "headline_unmet", "body", "enable_all".
const std::string& notificationsPageText(const std::string& part, const std::string& locale);

}  // namespace quelvo
