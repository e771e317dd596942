/*
 * Builds the sharing page's widgets from the state's fields: tabs, an optional message, then the
 * selected tab's section, all flattened into one lazily built list. The section methods return
 * closures rather than widgets, so a share or invite card is made only when the list asks for its
 * index. Those closures hold copies of their rows and stay valid when a reload replaces the lists.
 * Taps start the state's actions as tasks, and the fields those actions change come back through
 * the next build. One busy id covers the rows of both tabs, with an invite stored as its negated
 * id.
 */
#include <memory>

#include "foundation/scheduler.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/service_location_label.h"
#include "pages/accept_share_page.h"
#include "pages/settings/server_settings_panels.h"
#include "pages/settings/settings_page_text.h"
#include "pages/settings/share_tabs.h"
#include "pages/settings/sharing_page_state.h"
#include "utils/my_navigator.h"
#include "widgets/account/back_page_frame.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/primary_loading.h"
#include "widgets/semantics.h"
#include "widgets/share_load/share_load_card.h"
#include "widgets/signal_colors.h"
#include "widgets/speed_limit/speed_limit_editor.h"
#include "widgets/speed_limit/speed_limit_texts.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo::sharing_page {
namespace {

// Caps the location chips on an incoming card. The pill beside them still shows the full number,
// so nine services give six chips and a count of 9.
constexpr size_t kSharingChips = 6;

// Each card is a group named for its person or invite, so its buttons read apart from the next
// card's buttons of the same name.
Widget sharingCardFrame(Key key, const std::string& label, Widget child) {
  return Semantics(
      {.role = SemanticsRole::group,
       .label = label,
       .child = Container({.key = std::move(key),
                           .padding = EdgeInsets::all(14),
                           .decoration = BoxDecoration{.color = app_colors::cardTint,
                                                       .radius = BorderRadius::circular(16)},
                           .child = std::move(child)})});
}

// One colour serves twice, at full strength for the text and at 16% for the background, so a
// caller picks a single status colour.
Widget sharingPill(const std::string& text, Color color) {
  return Container({.padding = EdgeInsets::symmetric(10, 4),
                    .decoration = BoxDecoration{.color = color.withOpacity(0.16),
                                                .radius = BorderRadius::circular(20)},
                    .child = settingsPageText(text, 12, color, {}, FontWeight::semiBold, 1)});
}

// The radius is half the 40 size, which makes the mark a circle.
Widget sharingAvatar(const std::string& maskedEmail) {
  return IconMark(
      40,
      {.color = signal_colors::shareAccent.withOpacity(0.25), .radius = BorderRadius::circular(20)},
      settingsPageText(acceptShareAvatarLetter(maskedEmail), 17, Colors::white, {},
                       FontWeight::bold));
}

Widget sharingSectionTitle(const std::string& text) {
  return Padding(EdgeInsets::only(4, 8, 4, 0),
                 settingsPageText(text, 15, Colors::white, {}, FontWeight::semiBold));
}

Widget sharingEmpty(IconData icon, const std::string& text, Key key) {
  return Padding(EdgeInsets::symmetric(12, 24),
                 Column({Icon(icon, {.size = 40, .color = app_colors::cardText}),
                         Text(text, {.key = std::move(key),
                                     .style = {.size = 14.0, .color = app_colors::cardText},
                                     .align = TextAlign::center})},
                        {.crossAxisAlignment = CrossAxisAlignment::center,
                         .mainAxisSize = MainAxisSize::min,
                         .spacing = 10}));
}

// Day with month and hour with minute are formatted separately in the app's language and joined by
// a comma. The year isn't shown.
std::string sharingDate(std::chrono::system_clock::time_point at) {
  const std::string language = Translations::language();
  return formatDateTimeSkeleton(at, "MMMd", language) + ", " +
         formatDateTimeSkeleton(at, "Hm", language);
}

// The lines take whatever width the avatar and pill leave, so long text gives way before the pill
// does.
Widget sharingCardBody(Widget avatar, Widgets lines, Widget pill, Widget actions) {
  Widgets column{
      Row({std::move(avatar),
           Expanded(Column(std::move(lines), {.crossAxisAlignment = CrossAxisAlignment::start,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 4})),
           std::move(pill)},
          {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 12})};
  // An empty actions widget tests false and is left out, which also avoids a stray 10 gap under
  // the row.
  if (actions) column.push_back(std::move(actions));
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 10});
}

}  // namespace

// Runs on each state change. The tabs and message are built at once, while the section stays a
// list of closures until the frame asks for items.
Widget SharingPageState::build(BuildContext& context) {
  // The back callback keeps this address after build returns, so it relies on the context
  // outliving the frame built here.
  BuildContext* at = &context;
  Widgets parts{_tabs()};
  if (Widget note = _note()) parts.push_back(std::move(note));
  SectionEntries section;
  // While loading, the section stays empty and a spinner joins the parts instead. The tabs and any
  // message remain visible above it.
  if (_loading) {
    parts.push_back(
        Padding(EdgeInsets::symmetric(0, 32), Center(PrimaryLoading(28, Key("sharing-loading")))));
  } else {
    section = _incoming ? _incomingSection() : _outgoingSection();
  }
  // The parts 16 apart, then the section's entries 12 apart and as wide as the column: one list
  // item each, so an account sharing with hundreds builds only the cards in view.
  auto items = std::make_shared<std::vector<std::function<Widget()>>>();
  // A part gets its gap only when something follows it. With tabs, a message and three entries,
  // both parts get 16 below, the first two entries get 12 and the last gets none; with the spinner
  // last, the spinner gets none.
  for (size_t i = 0; i < parts.size(); ++i) {
    Widget part = i + 1 < parts.size() || !section.empty()
                      ? Padding(EdgeInsets{.bottom = 16}, std::move(parts[i]))
                      : std::move(parts[i]);
    items->push_back([part] { return part; });
  }
  // Moving an entry out leaves the vector's size unchanged, so the test for a following entry
  // holds through the whole loop.
  for (size_t i = 0; i < section.size(); ++i) {
    items->push_back([entry = std::move(section[i]), gap = i + 1 < section.size()] {
      // The entry's closure runs here, when the list builds this item. The single-child column
      // exists only to stretch the card to the full width.
      Widget w = Column({entry()}, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min});
      return gap ? Padding(EdgeInsets{.bottom = 12}, std::move(w)) : w;
    });
  }
  // The item builder shares ownership of the vector because it is called after build has returned.
  // The count comes from the same vector, which is not changed afterwards, so an index below the
  // count is in range.
  return BackPageFrame(
      Key("sharing-back"), [at] { MyNavigator::pop(*at); },
      {.key = Key("sharing-page"),
       .title = tr("share_nav_title"),
       .itemCount = static_cast<int>(items->size()),
       .itemBuilder = [items](BuildContext&, int i) { return (*items)[static_cast<size_t>(i)](); },
       .onRefresh = [this] { return _reload(); }});
}

// Switching tabs only flips a flag and rebuilds; both lists are already held by the state, so no
// load starts.
Widget SharingPageState::_tabs() {
  auto tab = [this](bool incoming, const char* name, const std::string& label, size_t count) {
    const bool selected = _incoming == incoming;
    Widgets parts{settingsPageText(label, 14, selected ? Colors::white : app_colors::cardText, {},
                                   FontWeight::semiBold, 1)};
    // An empty list shows no badge rather than a zero.
    if (count > 0) {
      parts.push_back(Container(
          {.padding = EdgeInsets::symmetric(7, 1),
           .decoration =
               BoxDecoration{.color = selected ? Colors::white.withOpacity(0.25)
                                               : signal_colors::shareAccent.withOpacity(0.4),
                             .radius = BorderRadius::circular(10)},
           .child = settingsPageText(std::to_string(count), 12, Colors::white,
                                     Key(std::string("sharing-tab-") + name + "-badge"),
                                     FontWeight::bold)}));
    }
    return ShareTab(Key(std::string("sharing-tab-") + name), selected, label,
                    Row(std::move(parts), {.mainAxisAlignment = MainAxisAlignment::center,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = 6}),
                    [this, incoming] {
                      // Tapping the tab already selected does nothing, which saves a needless
                      // rebuild.
                      if (_incoming != incoming)
                        setState([this, incoming] { _incoming = incoming; });
                    });
  };
  // The outgoing badge counts shares and leaves out open invites: two shares and three invites
  // show 2. Both counts are read from the held lists even during a load, so they reflect whatever
  // those lists contain at that moment.
  return ShareTabs({tab(false, "outgoing", tr("sharing_tab_outgoing"), _outgoing.shares.size()),
                    tab(true, "incoming", tr("sharing_tab_incoming"), _incomingShares.size())},
                   Key("sharing-tabs"));
}

// Notice and error are independent and may both show, the notice first.
Widget SharingPageState::_note() {
  Widgets notes;
  auto note = [&](const std::string& text, Color color, Key key) {
    notes.push_back(Container(
        {.padding = EdgeInsets::all(12),
         .decoration =
             BoxDecoration{.color = color.withOpacity(0.14), .radius = BorderRadius::circular(12)},
         .child = Text(text, {.key = std::move(key), .style = {.size = 13.5, .color = color}})}));
  };
  if (_notice) note(*_notice, signal_colors::success, Key("sharing-message"));
  if (_error) note(*_error, signal_colors::failure, Key("sharing-error"));
  // The empty widget tests false in build, so neither a blank item nor its gap enters the list.
  if (notes.empty()) return Widget();
  return Column(std::move(notes), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .mainAxisSize = MainAxisSize::min,
                                   .spacing = 8});
}

// An account share needs no location. For a service share, a missing location and an empty one
// both read as a dash, so the label never has a hole in it.
std::string SharingPageState::_scopeLabel(ShareScope scope,
                                          const std::optional<std::string>& location) const {
  if (scope == ShareScope::account) return tr("sharing_scope_account_label");
  return tr("sharing_scope_service_label",
            {{"location", location && !location->empty() ? *location : std::string("—")}});
}

// Used for the buttons inside share and invite cards, where a tap may change a row.
Widget SharingPageState::_smallButton(Key key, const std::string& label, bool danger,
                                      std::function<void()> onTap) {
  ButtonOptions o{.key = std::move(key), .label = label, .height = 34};
  // While one row is busy, the small buttons on the other cards get no tap handler either, so a
  // second row's change can't be started from them until the first settles.
  if (!_busyId) o.onPressed = std::move(onTap);
  if (danger) o.foreground = signal_colors::failure;
  return OutlinedButton(std::move(o));
}

// Unlike the small button, this one keeps its handler while a row is busy.
Widget SharingPageState::_wideButton(Key key, IconData icon, const std::string& label,
                                     std::function<void()> onTap) {
  return OutlinedButton({.key = std::move(key),
                         .label = label,
                         .icon = icon,
                         .onPressed = std::move(onTap),
                         .height = 48,
                         .expand = true});
}

// The switch draws the state's flag and passes the wanted value to the toggle action. It doesn't
// set the flag itself, so its position follows what the action stores.
Widget SharingPageState::_lockCard() {
  return sharingCardFrame(
      Key("sharing-lock-guest-protocol"), tr("sharing_lock_guest_protocol_title"),
      Row({Expanded(Column({settingsPageText(tr("sharing_lock_guest_protocol_title"), 15,
                                             Colors::white, {}, FontWeight::semiBold),
                            settingsPageText(tr("sharing_lock_guest_protocol_subtitle"), 12.5,
                                             app_colors::cardText)},
                           {.crossAxisAlignment = CrossAxisAlignment::start,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 3})),
           Switch({.key = Key("sharing-lock-guest-protocol-toggle"),
                   .value = _guestProtocolLock,
                   .onChanged = [this](bool v) { spawn(_toggleGuestProtocolLock(v), "lock"); },
                   .activeColor = signal_colors::shareAccent,
                   .label = tr("sharing_lock_guest_protocol_title")})},
          {.spacing = 12}));
}

// The order is load cards, people title, empty text, shares, invites, lock card and share button.
// The last is present in every case, so the section is never empty.
SharingPageState::SectionEntries SharingPageState::_outgoingSection() {
  SectionEntries children;
  // Wraps a widget that is already built. Use it for the few fixed entries; shares and invites get
  // their own closures below so that long lists stay lazy.
  const auto ready = [&](Widget w) { children.push_back([w] { return w; }); };
  if (!_loadServices.empty()) {
    ready(sharingSectionTitle(tr("share_load_section_title")));
    ready(settingsPageText(tr("share_load_section_hint"), 12.5, app_colors::cardText));
    // Labels are matched to services by position, so there must be one label for each service, in
    // the same order.
    const auto labels = serviceLocationLabels(_loadServices, Translations::language());
    for (size_t i = 0; i < _loadServices.size(); ++i) {
      const ServiceLocationLabel& label = labels[i];
      BuildContext* at = &context();
      // The share load is dereferenced directly, so the list may hold only services that carry
      // one. The city is preferred as the location, with the label's name as fallback.
      ready(ShareLoadCard({.key = Key("sharing-share-load-" + _loadServices[i]->id),
                           .load = *_loadServices[i]->shareLoad,
                           .location = label.city ? *label.city : label.name,
                           .onBuy = [at] { buyMoreVpn(*at); },
                           .showChart = false}));
    }
    // This title appears only together with the load cards, to separate them from the people
    // below.
    ready(sharingSectionTitle(tr("sharing_people_title")));
  }
  if (_outgoing.isEmpty()) {
    ready(sharingEmpty(app_icons::group, tr("sharing_empty_outgoing"),
                       Key("sharing-empty-outgoing")));
  }
  // The row is captured by value because the closure may run after the list it came from has been
  // replaced.
  for (const OutgoingShare& share : _outgoing.shares)
    children.push_back([this, share] { return _shareCard(share); });
  for (const PendingShareInvite& invite : _outgoing.invites)
    children.push_back([this, invite] { return _inviteCard(invite); });
  // With no page service, no owned service and no share, the lock card is hidden and only the
  // share button remains of the controls. Open invites don't count here: an account with just an
  // invite still has no lock card.
  const bool onlyButton =
      !widget().args.service && _ownedServices.empty() && _outgoing.shares.empty();
  if (!onlyButton) ready(_lockCard());
  ready(_wideButton(Key("sharing-share-subscription"), app_icons::personAdd,
                    tr("share_subscription"),
                    [this] { spawn(_openShareSubscription(), "share subscription"); }));
  return children;
}

// Two cases: a share tied to one service gets at most one badge without a name, while a share with
// no single service and a map of limits gets a named badge for each limited service.
Widgets SharingPageState::_speedBadges(const OutgoingShare& share) {
  Widgets out;
  const std::string id = std::to_string(share.id);
  const std::optional<std::string> serviceId = _speedLimitServiceOf(share);
  if (!serviceId && share.speedLimits) {
    for (const auto& [service, limit] : *share.speedLimits) {
      // An entry earns a badge only in limit mode with at least one direction set. If one service
      // has just a download limit and another has a different mode, only the first is shown.
      if (limit.mode != SpeedLimitMode::limit || (!limit.downloadKbps && !limit.uploadKbps))
        continue;
      out.push_back(SpeedLimitBadge(_serviceName(service, share) + " · " +
                                        speedLimitValueText(limit.downloadKbps, limit.uploadKbps),
                                    Key("sharing-speed-badge-" + id + "-" + service)));
    }
    // Returns even when no entry qualified, so the single lookup below isn't tried for a share
    // that has a map but no single service.
    return out;
  }
  // The service id may be absent here, when the share has no map of limits. A result without limit
  // mode or without either direction gives no badge.
  const std::optional<SpeedLimit> limit = share.speedLimitFor(serviceId);
  if (limit && limit->mode == SpeedLimitMode::limit && (limit->downloadKbps || limit->uploadKbps))
    out.push_back(SpeedLimitBadge(speedLimitSummary(*limit), Key("sharing-speed-badge-" + id)));
  return out;
}

Widget SharingPageState::_shareCard(const OutgoingShare& share) {
  const std::string id = std::to_string(share.id);
  Widgets lines{
      settingsPageText(share.granteeEmailMasked, 15, Colors::white, {}, FontWeight::semiBold, 1),
      settingsPageText(_scopeLabel(share.scope, share.serviceLocation), 12.5,
                       app_colors::cardText)};
  // Badges are hidden while speed limits are unavailable, even if the share carries some.
  if (_speedLimitsAvailable)
    for (Widget& badge : _speedBadges(share)) lines.push_back(std::move(badge));
  lines.push_back(settingsPageText(
      share.lastUsedAt ? tr("sharing_last_used", {{"date", sharingDate(*share.lastUsedAt)}})
                       : tr("sharing_never_used"),
      12, app_colors::cardText, Key("sharing-last-used-" + id)));
  Widget actions;
  // The card whose id is busy swaps its buttons for a spinner. Otherwise buttons need a positive
  // id, so a share with id 0 or below is displayed without actions.
  if (_busyId && *_busyId == share.id) {
    actions = Align({.alignment = Alignment::centerRight(),
                     .child = PrimaryLoading(20, Key("sharing-busy-" + id))});
  } else if (share.id > 0) {
    Widgets buttons;
    // The speed limit button needs both the page-wide availability and a speed limit value on this
    // share. Revoking depends on neither.
    if (_speedLimitsAvailable && share.speedLimit) {
      buttons.push_back(
          _smallButton(Key("sharing-speed-limit-" + id), tr("speed_limit_title"), false,
                       [this, share] { spawn(_openSpeedLimit(share), "speed limit"); }));
    }
    buttons.push_back(_smallButton(Key("sharing-revoke-" + id), tr("sharing_revoke"), true,
                                   [this, share] { spawn(_revoke(share), "revoke share"); }));
    actions = Row(std::move(buttons), {.mainAxisAlignment = MainAxisAlignment::end, .spacing = 8});
  }
  return sharingCardFrame(
      Key("sharing-card-" + id), share.granteeEmailMasked,
      sharingCardBody(sharingAvatar(share.granteeEmailMasked), std::move(lines),
                      sharingPill(tr("sharing_status_active"), signal_colors::success),
                      std::move(actions)));
}

// Differs from a share card in its busy test, which uses the negated id, and in showing the time
// left instead of the last use.
Widget SharingPageState::_inviteCard(const PendingShareInvite& invite) {
  const std::string id = std::to_string(invite.id);
  // The clock is read once, so the expired test and the remaining time can't disagree about the
  // moment.
  const auto now = scheduler().wallNow();
  // Only an expiry strictly before now reads as expired. An invite without an expiry takes the
  // other branch, where the absent time is passed on for formatting.
  const std::string time =
      invite.expiresAt && *invite.expiresAt < now
          ? tr("sharing_expired")
          : tr("sharing_expires_in", {{"time", sharingRemaining(invite.expiresAt, now)}});
  Widgets lines{
      settingsPageText(invite.invitedEmailMasked
                           ? tr("sharing_pending_email", {{"email", *invite.invitedEmailMasked}})
                           : tr("sharing_pending_link"),
                       15, Colors::white, {}, FontWeight::semiBold, 1),
      settingsPageText(_scopeLabel(invite.scope, invite.serviceLocation), 12.5,
                       app_colors::cardText),
      settingsPageText(time, 12, app_colors::cardText, Key("sharing-invite-time-" + id))};
  Widget actions;
  // Invites and shares number their rows separately, so invite 7 is looked for as -7 and share 7
  // as 7. Since actions require positive ids on both sides, the two can't collide.
  if (_busyId && *_busyId == -invite.id) {
    actions = Align({.alignment = Alignment::centerRight(),
                     .child = PrimaryLoading(20, Key("sharing-busy-invite-" + id))});
  } else if (invite.id > 0) {
    actions =
        Row({_smallButton(Key("sharing-cancel-invite-" + id), tr("sharing_cancel_invite"), false,
                          [this, invite] { spawn(_cancelInvite(invite), "cancel invite"); })},
            {.mainAxisAlignment = MainAxisAlignment::end});
  }
  Widget mark = IconMark(
      40,
      {.color = signal_colors::quietBlue.withOpacity(0.2), .radius = BorderRadius::circular(20)},
      Icon(app_icons::link, {.size = 20, .color = signal_colors::quietBlue}));
  const std::string title = invite.invitedEmailMasked ? tr("sharing_pending_email",
                                                           {{"email", *invite.invitedEmailMasked}})
                                                      : tr("sharing_pending_link");
  // Invites by link all have the same title. Adding the id gives each group its own label, so
  // assistive technology can tell their cancel buttons apart.
  return sharingCardFrame(
      Key("sharing-invite-" + id), title + " " + id,
      sharingCardBody(std::move(mark), std::move(lines),
                      sharingPill(tr("sharing_status_pending"), signal_colors::quietBlue),
                      std::move(actions)));
}

// The paste button closes the section whether or not there are shares, so an invitation can be
// entered from an empty list too.
SharingPageState::SectionEntries SharingPageState::_incomingSection() {
  SectionEntries children;
  if (_incomingShares.empty()) {
    Widget empty =
        sharingEmpty(app_icons::inbox, tr("sharing_empty_incoming"), Key("sharing-empty-incoming"));
    children.push_back([empty] { return empty; });
  }
  for (const IncomingShare& share : _incomingShares)
    children.push_back([this, share] { return _incomingCard(share); });
  Widget paste = _wideButton(Key("sharing-paste-code"), app_icons::paste, tr("sharing_enter_code"),
                             [this] { spawn(_pasteCode(), "paste share code"); });
  children.push_back([paste] { return paste; });
  return children;
}

// Shows the owner's caps. A map of caps by service takes precedence over the single value.
Widgets SharingPageState::_incomingSpeedLines(const IncomingShare& share) {
  Widgets out;
  const std::string id = std::to_string(share.id);
  auto line = [&](const std::string& text, Key key) {
    out.push_back(
        Row({Icon(app_icons::speed, {.size = 16, .color = signal_colors::referralPurple}),
             Expanded(settingsPageText(text, 12.5, signal_colors::referralPurple, std::move(key)))},
            {.spacing = 6}));
  };
  // Without a map, the single cap becomes one line with no service name. With neither, the result
  // is empty and the card shows no speed text.
  if (!share.speedLimits) {
    if (share.speedLimit) {
      line(tr("speed_limit_owner_limited", {{"value", speedLimitValueText(*share.speedLimit)}}),
           Key("sharing-incoming-speed-" + id));
    }
    return out;
  }
  for (const auto& [serviceId, value] : *share.speedLimits) {
    const std::string text =
        tr("speed_limit_owner_limited", {{"value", speedLimitValueText(value)}});
    // With at most one service on the card there is nothing to tell apart, so the cap goes without
    // a name.
    if (share.services.size() <= 1) {
      line(text, Key("sharing-incoming-speed-" + id + "-" + serviceId));
      continue;
    }
    // This name stands unless a service with the same id and a non-empty location is found. A cap
    // for id 12 with no such match reads "VPN #12" before its text.
    std::string name = "VPN #" + serviceId;
    for (const SharedServiceSummary& s : share.services) {
      if (s.id == serviceId && !s.location.empty()) {
        name = s.location;
        break;
      }
    }
    line(name + ": " + text, Key("sharing-incoming-speed-" + id + "-" + serviceId));
  }
  return out;
}

// An account share names no location, a service share names its first service, and a service share
// with no services listed falls back to a general badge text. The chips then list locations up to
// the cap.
Widget SharingPageState::_incomingCard(const IncomingShare& share) {
  const std::string id = std::to_string(share.id);
  std::string scope;
  if (share.scope == ShareScope::account) {
    scope = tr("sharing_scope_account_label");
  } else if (!share.services.empty()) {
    scope = tr("sharing_scope_service_label", {{"location", share.services.front().location}});
  } else {
    scope = tr("shared_badge");
  }
  Widgets lines{
      settingsPageText(share.ownerEmailMasked, 15, Colors::white, {}, FontWeight::semiBold, 1),
      settingsPageText(scope, 12.5, app_colors::cardText)};
  for (Widget& l : _incomingSpeedLines(share)) lines.push_back(std::move(l));
  Widgets chips;
  for (size_t i = 0; i < share.services.size() && i < kSharingChips; ++i)
    chips.push_back(Chip({.label = share.services[i].location, .icon = Icons::locationOn}));
  // Without chips no wrap is added, since an empty one would still take a spacing step in the
  // column.
  if (!chips.empty()) lines.push_back(Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6}));
  Widget actions;
  if (_busyId && *_busyId == share.id) {
    actions = Align({.alignment = Alignment::centerRight(),
                     .child = PrimaryLoading(20, Key("sharing-busy-" + id))});
  } else if (share.id > 0) {
    actions = Row({_smallButton(Key("sharing-leave-" + id), tr("sharing_leave"), true,
                                [this, share] { spawn(_leave(share), "leave share"); })},
                  {.mainAxisAlignment = MainAxisAlignment::end});
  }
  // The pill slot holds the number of services here, where the outgoing cards put a status.
  Widget count =
      sharingPill(tr("sharing_services_count", {{"count", std::to_string(share.services.size())}}),
                  signal_colors::referralPurple);
  return sharingCardFrame(Key("sharing-incoming-" + id), share.ownerEmailMasked,
                          sharingCardBody(sharingAvatar(share.ownerEmailMasked), std::move(lines),
                                          std::move(count), std::move(actions)));
}

}  // namespace quelvo::sharing_page
