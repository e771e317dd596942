// The inbox page's view: the spinner, or the company strips, the mark-all button, the hidden-list
// toggle, the chips, the load-more button and the list or its empty state.
#include <memory>
#include <utility>

#include "localization/translations.h"
#include "pages/announcements_page_state.h"
#include "pages/business/business_notices.h"
#include "pages/inbox_filters.h"
#include "services/announcements/announcements.h"
#include "widgets/announcements/inbox_card.h"
#include "widgets/announcements/inbox_icons.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/inbox_mark_all_button.h"
#include "widgets/notification_sheet/notice_sheets.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

// Upper limit for the column, which is centred: in a window 1000 wide it takes 720 and leaves 140
// on each side, while a narrower window is filled.
constexpr double kAnnouncementsPageMaxWidth = 720;

}  // namespace

// The icon follows the selected chip and the text follows the mode, so an empty topic in the
// normal list has its own icon but the general wording.
Widget AnnouncementsPageState::_empty() const {
  const std::string text = tr(_showHidden ? "inbox_hidden_empty" : "announcements_empty");
  return Center(Padding(
      EdgeInsets::all(24),
      Semantics(
          {.key = Key("inbox-empty"),
           .label = text,
           .child = Column(
               {Icon(inboxFilterIcon(_filter), {.size = 56, .color = app_colors::noticeMuted}),
                Text(text, {.style = {.size = 15, .color = app_colors::noticeMuted},
                            .align = TextAlign::center})},
               {.mainAxisSize = MainAxisSize::min, .spacing = 14})})));
}

// Builds the scrolling list from a snapshot of the filtered entries. Each rebuild makes a new
// snapshot, so a change in the feeds does not shift the indexes of a list already handed out.
Widget AnnouncementsPageState::_list(const std::vector<InboxEntry>& shown) {
  const Alive alive = this->alive();
  // The entries stay data: a card is built only once it comes near the view.
  auto entries = std::make_shared<const std::vector<InboxEntry>>(shown);
  // Captured by value, so a card's tap and hide button act for the mode the card was drawn in,
  // even if `_showHidden` has since been switched.
  const bool hiddenMode = _showHidden;
  auto card = [this, alive, entries, hiddenMode](BuildContext&, int i) -> Widget {
    const InboxEntry& entry = (*entries)[static_cast<size_t>(i)];
    // `entry` is copied into the callback, so a tap acts on the entry that was drawn and not on
    // whatever holds that index later.
    std::function<void()> onTap = [this, alive, entry, hiddenMode] {
      if (!alive || !mounted()) return;
      if (hiddenMode) {
        // In the hidden list a tap shows just the text: it skips `_open`, so the entry is neither
        // marked read nor routed to its target.
        spawn(showNotificationText(context(), entry.body(), entry.title(), {.at = entry.time()}),
              "inbox hidden text");
        return;
      }
      spawn(_open(entry), "inbox open");
    };
    std::function<void()> onHide = [this, alive, entry, hiddenMode] {
      if (!alive || !mounted()) return;
      // One button serves both directions: it restores in the hidden list and hides in the normal
      // one.
      spawn(hiddenMode ? _restoreHidden(entry) : _hide(entry), "inbox hide");
    };
    Widget w = InboxCard({.entry = entry,
                          .onTap = std::move(onTap),
                          .onHide = std::move(onHide),
                          .busy = _pending.count(entry.identity()) > 0,
                          .hiddenMode = hiddenMode});
    // The gap of 12 goes between cards: with three entries, cards 0 and 1 get it and card 2 does
    // not, since 2 + 1 is not below 3.
    return static_cast<size_t>(i) + 1 < entries->size() ? Padding(EdgeInsets::only(0, 0, 0, 12), w)
                                                        : w;
  };
  // Pulling runs the same `_load` as the first opening, which in hidden mode also reads the hidden
  // list again from page 0. The task is handed back so the indicator can follow the load to its
  // end; a page already gone gives a finished one.
  return RefreshIndicator({.onRefresh = [this, alive]() -> Task<void> {
                             if (!alive) return readyTask();
                             return _load();
                           },
                           .child = ListView({.key = Key("inbox-list"),
                                              .padding = EdgeInsets::only(16, 16, 16, 32),
                                              .itemCount = static_cast<int>(entries->size()),
                                              .itemBuilder = std::move(card)})});
}

Widget AnnouncementsPageState::build(BuildContext&) {
  // Merged once per build and used for both the list and the chip counts, so the two agree on the
  // same moment.
  const std::vector<InboxEntry> merged = _entries();
  Widget body;
  // The spinner replaces the page just when there is nothing to show. With entries present, a
  // reload or a request for the next page leaves them on screen.
  if (_loading && merged.empty()) {
    body = Center(PrimaryLoading(40, Key("inbox-loading")));
  } else {
    std::vector<InboxEntry> shown;
    // The chip filters here and not in `_entries`, because the counts of the other chips need the
    // unfiltered list.
    for (const auto& e : merged) {
      if (e.matches(_filter)) shown.push_back(e);
    }
    Widgets column;
    column.push_back(SizedBox(0, 24));
    const Alive alive = this->alive();
    // The company strips and mark-all belong to the normal list; `_markAllRead` also refuses to
    // run in hidden mode.
    if (!_showHidden) {
      column.push_back(MakeBusinessInvitationStrip(false));
      column.push_back(MakeBusinessReplyNotices());
      column.push_back(
          Padding(EdgeInsets::symmetric(16, 0),
                  InboxMarkAllButton({.label = tr("notification_mark_all_read"),
                                      .workingLabel = tr("notification_mark_all_working"),
                                      .hasUnread = _hasUnread(),
                                      .working = _markingAll,
                                      .onPressed = [this, alive] {
                                        if (alive) spawn(_markAllRead(), "inbox mark all");
                                      }})));
      column.push_back(SizedBox(0, 8));
    }
    const std::string toggle = tr(_showHidden ? "inbox_visible_list" : "inbox_hidden_list");
    column.push_back(Align(
        {.alignment = Alignment::centerLeft(),
         .child = Padding(EdgeInsets::symmetric(8, 0),
                          TextButton({.key = Key("inbox-hidden-toggle"),
                                      .label = toggle,
                                      .icon = _showHidden ? app_icons::bell : Icons::visibilityOff,
                                      .onPressed =
                                          [this, alive] {
                                            if (alive) _toggleHidden();
                                          },
                                      .tooltip = toggle}))}));
    column.push_back(Padding(
        EdgeInsets::symmetric(16, 4),
        InboxChipFilters({.selected = _filter,
                          .count = [this, merged](InboxFilter f) { return _countFor(f, merged); },
                          .onSelect =
                              [this, alive](InboxFilter f) {
                                // Choosing a topic just redraws; nothing is fetched, and in hidden
                                // mode the filter covers the pages read so far.
                                if (alive) setState([&] { _filter = f; });
                              }})));
    if (_showHidden && _hiddenHasMore) {
      column.push_back(Center(TextButton(
          {.key = Key("inbox-load-more"),
           .label = tr("inbox_load_more"),
           .onPressed = _loading ? std::function<void()>()
                                 : [this, alive] {
                                     if (alive) spawn(_loadHidden(true), "inbox hidden page");
                                   },
           .tooltip = tr("inbox_load_more")})));
    }
    // Takes the height left under the controls, which the list needs to scroll in. `shown` can be
    // empty while `merged` is not, so a topic without entries gets the empty state and the chips
    // stay reachable.
    column.push_back(Expanded(shown.empty() ? _empty() : _list(shown)));
    body = Center(ConstrainedBox(
        {.maxWidth = kAnnouncementsPageMaxWidth,
         .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch})}));
  }
  return PrimaryBackground(Column(
      {QuelvoAppBar({.title = AppBarTitleText(tr("announcements_title"))}), Expanded(body)}));
}

}  // namespace quelvo
