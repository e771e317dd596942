/*
 * Shows a bell button whose badge follows the unread count. The state listens to the account
 * revision and to the unread count, and a change in either asks for a rebuild; build then reads
 * the sign-in and the count afresh instead of storing them. A tap opens the announcements page
 * through the page registry.
 */
#include "widgets/announcement_bell.h"

#include <vector>

#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "services/notifications/inbox_unread.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "widgets/announcements/inbox_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

class AnnouncementBellState;

class AnnouncementBell : public StatefulOf<AnnouncementBell, AnnouncementBellState> {
 public:
  std::string typeName() const override { return "AnnouncementBell"; }
};

constexpr double kAnnouncementBellSize = 48;
constexpr double kAnnouncementBellIcon = 26;

class AnnouncementBellState : public State<AnnouncementBell> {
 public:
  void initState() override {
    // Holds a bare `this`, so the subscriptions must not outlive the state; the mounted() test
    // skips a call that comes when the state is no longer in the tree.
    const auto refresh = [this] {
      if (mounted()) setState();
    };
    subscriptions_.push_back(MyAPI::accountRevision().addListener(refresh));
    subscriptions_.push_back(inboxUnreadListenable().addListener(refresh));
  }
  // Dropping the subscriptions ends the listening together with the state.
  void dispose() override { subscriptions_.clear(); }

  Widget build(BuildContext& context) override {
    // Takes no space while signed out, but the listeners stay in place, so a later account
    // revision can bring the bell back.
    if (!MyAPI::auth()) return SizedBox(0, 0);
    const int64_t count = currentInboxUnread();
    const std::string badge = announcementBellBadge(count);
    const std::string label = tr("announcements_title");
    // A raw pointer that is good only as long as the element lives, which is why the tap handler
    // tests `alive` before using it.
    BuildContext* at = &context;
    const Alive alive = this->alive();
    Widgets layers{Center(IconButton(
        {.key = Key("announcement-bell"),
         .child = Icon(app_icons::bell, {.size = kAnnouncementBellIcon, .color = Colors::white}),
         .onPressed =
             [at, alive] {
               if (alive) spawn(pages().open(*at, kAnnouncementsPageRoute), "inbox page");
             },
         .tooltip = label}))};
    // The badge lies over the button's corner and ignores the pointer, so a tap on it still
    // reaches the bell.
    if (!badge.empty()) {
      layers.push_back(
          Positioned({.top = 4,
                      .right = 2,
                      .child = IgnorePointer(Container(
                          {.key = Key("announcement-bell-badge"),
                           .padding = EdgeInsets::symmetric(5, 1),
                           .decoration = BoxDecoration{.color = brand::red, .stadium = true},
                           .child = Text(badge, {.style = {.size = 11,
                                                           .weight = FontWeight::bold,
                                                           .color = Colors::white}})}))}));
    }
    Widget bell = SizedBox(kAnnouncementBellSize, kAnnouncementBellSize, Stack(std::move(layers)));
    if (mediaOf(context).tvMode) bell = MakeTvFocusRing(bell, 24);
    return bell;
  }

 private:
  std::vector<Subscription> subscriptions_;
};

}  // namespace

Widget MakeAnnouncementBell() { return std::make_shared<AnnouncementBell>(); }

// A negative count is treated like 0. The text never exceeds two characters: 9 gives "9" and 10
// already gives "9+".
std::string announcementBellBadge(int64_t count) {
  if (count <= 0) return {};
  if (count > 9) return "9+";
  return std::to_string(count);
}

}  // namespace quelvo
