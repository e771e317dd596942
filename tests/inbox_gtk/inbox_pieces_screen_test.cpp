// A sample frame of the inbox's pieces: unread, read and busy cards, a card of the hidden list,
// the chip row with badges and the mark-all button idle, working and without unread. Saves
// inbox_pieces.png.
#include "pages/inbox_filters.h"
#include "support/screen_shots.h"
#include "widgets/announcements/inbox_card.h"
#include "widgets/basic.h"
#include "widgets/inbox_mark_all_button.h"
#include "widgets/scroll.h"

namespace quelvo::testing {
namespace {

// The kind follows the id: 1 and 3 become releases, 2 a promo. The published time is fixed so the
// frame does not change from day to day, and a read entry uses it as its reading time too. The
// body has marks and a line break for the card's preview to remove.
InboxEntry inboxPiecesAnnouncement(int64_t id, std::string title, bool read) {
  Announcement a;
  a.id = id;
  a.kind = id % 2 ? "release" : "promo";
  a.title = std::move(title);
  a.body = "**New** locations in _Asia_:\nTokyo, Seoul and Singapore are ready on every plan.";
  a.published = std::chrono::system_clock::time_point(std::chrono::seconds(1772719620));
  if (read) a.readAt = a.published;
  return InboxEntry::announcement(a);
}

// The reminder fires at 08:40 UTC on the day the announcements are published at 14:07, again fixed
// to keep the picture steady.
InboxEntry inboxPiecesReminder() {
  return InboxEntry::reminder(LoggedReminder{
      .id = 41001,
      .category = ReminderCategory::checkout,
      .title = "Your order is waiting",
      .body = "Finish the checkout to start your plan.",
      .firesAt = std::chrono::system_clock::time_point(std::chrono::seconds(1772700000))});
}

// Stacks each piece in each of its states in one scrolling list. The callbacks do nothing, since
// the frame is only looked at and never tapped.
Widget inboxPiecesFrame() {
  Widgets rows;
  const auto gap = [] { return SizedBox(0, 12); };
  rows.push_back(InboxChipFilters({.selected = InboxFilter::all,
                                   .count =
                                       [](InboxFilter f) {
                                         // Badges are due for two chips, 3 on all and 2 on news;
                                         // the others get 0 and stay bare. The casts make the
                                         // whole expression int64_t.
                                         return f == InboxFilter::all    ? int64_t(3)
                                                : f == InboxFilter::news ? int64_t(2)
                                                                         : 0;
                                       },
                                   .onSelect = [](InboxFilter) {}}));
  rows.push_back(gap());
  rows.push_back(InboxMarkAllButton({.label = "Mark all as read",
                                     .workingLabel = "Marking as read",
                                     .hasUnread = true,
                                     .onPressed = [] {}}));
  rows.push_back(gap());
  // With working set the button shows workingLabel in place of label, although there is unread
  // content.
  rows.push_back(InboxMarkAllButton({.label = "Mark all as read",
                                     .workingLabel = "Marking as read",
                                     .hasUnread = true,
                                     .working = true,
                                     .onPressed = [] {}}));
  rows.push_back(gap());
  // Neither hasUnread nor working is given here, which leaves the disabled look.
  rows.push_back(InboxMarkAllButton(
      {.label = "Mark all as read", .workingLabel = "Marking as read", .onPressed = [] {}}));
  rows.push_back(gap());
  rows.push_back(InboxCard({.entry = inboxPiecesAnnouncement(1, "New locations in Asia", false),
                            .onTap = [] {},
                            .onHide = [] {}}));
  rows.push_back(gap());
  rows.push_back(InboxCard({.entry = inboxPiecesAnnouncement(2, "Share your VPN", true),
                            .onTap = [] {},
                            .onHide = [] {}}));
  rows.push_back(gap());
  rows.push_back(
      InboxCard({.entry = inboxPiecesReminder(), .onTap = [] {}, .onHide = [] {}, .busy = true}));
  rows.push_back(gap());
  // In hidden mode the card offers to restore instead of hide, so the test looks for
  // inbox-restore-announcement:3.
  rows.push_back(InboxCard({.entry = inboxPiecesAnnouncement(3, "Planned maintenance", true),
                            .onTap = [] {},
                            .onHide = [] {},
                            .hiddenMode = true}));
  // The test measures this same colour in the picture, so the two values have to change together.
  return Container({.color = Color::argb(0xFF0A1220),
                    .child = ListViewChildren(std::move(rows), {.padding = EdgeInsets::all(16)})});
}

// Needs no backend or account, as the pieces receive their data through their arguments.
class InboxPiecesScreen : public ScreenTest {};

TEST_F(InboxPiecesScreen, CardsChipsAndTheMarkAllButtonInTheirStates) {
  open("Inbox Pieces", inboxPiecesFrame());
  ASSERT_TRUE(settleOn("inbox-hide-announcement:1"));
  EXPECT_TRUE(driver->find("inbox-restore-announcement:3") != nullptr);
  EXPECT_TRUE(driver->find(inboxFilterKey(InboxFilter::tips)) != nullptr);
  cairo_surface_t* page = snapshot("inbox_pieces");
  save(page, "inbox_pieces.png");
  // More than a fifth of the picture must be close to the background colour, which an unpainted
  // frame would miss. EXPECT and not ASSERT, so a failure still reaches the line that frees the
  // surface.
  EXPECT_GT(shareNear(page, 0x0A1220, 8), 0.2);
  cairo_surface_destroy(page);
}

}  // namespace
}  // namespace quelvo::testing
