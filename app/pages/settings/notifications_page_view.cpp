// The notification settings page as drawn: cards in a scrolling column under the app bar.
#include <string>

#include "localization/translations.h"
#include "pages/settings/notifications_page_state.h"
#include "services/notifications/reminder_scheduler.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/scroll.h"
#include "widgets/settings/settings_column_card.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// Added to the top inset in _content, so with an inset of 24 the first card starts at 104. The bar
// is drawn over the body, so this space keeps the cards from starting underneath it.
constexpr double kNotificationsContentTop = 80;
constexpr Color kNotificationsAmber = Color::argb(0xFFFFB547);

// Shared frame of the cards on this page. The border defaults to the usual card colour; _banner
// passes its own tone instead.
Widget notificationsCard(Widgets children, Key key = {}, Color border = kSettingsCardBorder) {
  return SettingsColumnCard({.key = key,
                             .children = std::move(children),
                             .padding = 14,
                             .spacing = 10,
                             .border = border});
}

Widget notificationsSectionTitle(const std::string& text) {
  return Text(text,
              {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white}});
}

// Title over description with the switch at the end; a row that is not usable is dimmed and
// its switch does not react.
Widget notificationsSwitchRow(const std::string& key, const std::string& title,
                              const std::string& desc, bool value, bool usable,
                              std::function<void(bool)> onChanged) {
  // Both callbacks start empty and stay empty for a row that is not usable. That is how the row
  // and its switch are turned off, while the Opacity below only changes the look.
  std::function<void()> toggle;
  std::function<void(bool)> change;
  if (usable) {
    // Activating the row as a whole carries no new value, so it is worked out from the value this
    // row was drawn with: a row drawn as on reports false. The switch reports its new value
    // itself, and both ways end in the same onChanged.
    toggle = [onChanged, value] { onChanged(!value); };
    change = onChanged;
  }
  Widget texts = Column({Text(title, {.style = {.size = 15.0, .color = Colors::white}}),
                         Text(desc, {.style = {.size = 12.0, .color = app_colors::muted}})},
                        {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2});
  // ControlRow gets the title, description and checked state a second time next to the drawn
  // child, so these must stay in step with what the child shows.
  return ControlRow(
      {.title = title,
       .subtitle = desc,
       .checked = value,
       .onToggle = std::move(toggle),
       .child = Opacity(usable ? 1.0 : 0.45, Row({Expanded(texts), SizedBox(12, 0),
                                                  Switch({.key = Key(key),
                                                          .value = value,
                                                          .onChanged = std::move(change),
                                                          .activeColor = kSettingsGreen})}))});
}

}  // namespace

// Puts the bar over the body, with a spinner as the body while loading is set. _content does not
// run in that time, so the cards are not built from settings that are still being loaded.
Widget NotificationsPageState::build(BuildContext& context) {
  BuildContext* at = &context;
  Widget bar = BackTitleBar(*at, tr("notifications_settings_title"), Key("notifications-back"));
  Widget body =
      loading ? Center(PrimaryLoading(36), Key("notifications-loading")) : _content(context);
  return PrimaryBackground(BarOverBody(body, bar), BgType::simple, Key("notifications-page"));
}

// Builds the cards from the top of the column to the bottom, reading the current settings,
// permission and message each time. The order of the push_back calls is the order on screen, with
// the banner first when it applies and the error line last.
Widget NotificationsPageState::_content(BuildContext& context) {
  const std::string& locale = localeOf(context).locale;
  Widgets cards;
  // The banner is left out only when both tests fail: the connection is not the free one and
  // allEnabledForFree() holds. A user on another plan who has switched something off therefore
  // still sees it, and a user on the free connection sees it even with everything enabled.
  if (_onFreeConnection() || !settings.allEnabledForFree()) cards.push_back(_banner(locale));
  cards.push_back(_switchCard(locale));
  cards.push_back(_permissionCard());
  cards.push_back(_categoriesCard());
  cards.push_back(_frequencyCard());
  cards.push_back(_quietHoursCard());
  // The very large width asks for more than the column offers, so the button is meant to fill the
  // row. The handler starts a coroutine through spawn and returns at once.
  cards.push_back(PrimaryTextButton({.key = Key("notifications-send-test"),
                                     .text = tr("notifications_send_test"),
                                     .onPressed = [this] { spawn(_sendTest(), "test notice"); },
                                     .width = 10000}));
  // The plan is asked for again on each build, so the number shown belongs to the moment of
  // drawing and changes when the page is rebuilt.
  const size_t planned = ReminderScheduler::instance().plan().size();
  cards.push_back(Text(tr("notifications_planned_count", {{"count", std::to_string(planned)}}),
                       {.key = Key("notifications-planned-count"),
                        .style = {.size = 13.0, .color = app_colors::muted},
                        .align = TextAlign::center}));
  cards.push_back(
      Text(tr("notifications_language_note"), {.key = Key("notifications-language-note"),
                                               .style = {.size = 12.0, .color = app_colors::muted},
                                               .align = TextAlign::center}));
  // _errorLine dereferences message without testing it, so this check has to stay in front of the
  // call.
  if (message) cards.push_back(_errorLine(context));
  return ScrollView(
      {.key = Key("notifications-scroll"),
       .padding = EdgeInsets{.left = 16,
                             .top = mediaOf(context).padding.top + kNotificationsContentTop,
                             .right = 16,
                             .bottom = 28},
       .child = Column(cards, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .mainAxisSize = MainAxisSize::min,
                               .spacing = 14})});
}

// One flag decides the tone, icon, badge and headline together, so these cannot contradict each
// other. The body text is the same in both cases. The wording comes from notificationsPageText
// with the locale passed in, not from tr.
Widget NotificationsPageState::_banner(const std::string& locale) {
  const bool met = _freeConditionMet();
  const Color tone = met ? kSettingsGreen : kNotificationsAmber;
  Widgets rows{
      Row({Icon(met ? app_icons::verified : Icons::warning, {.size = 18, .color = tone}),
           SizedBox(6, 0),
           Expanded(Text(notificationsPageText(met ? "badge_met" : "badge_unmet", locale),
                         {.style = {.size = 12.0, .weight = FontWeight::bold, .color = tone}}))}),
      Text(notificationsPageText(met ? "headline_met" : "headline_unmet", locale),
           {.style = {.size = 15.0, .weight = FontWeight::semiBold, .color = Colors::white}}),
      Text(notificationsPageText("body", locale),
           {.style = {.size = 12.0, .color = app_colors::muted}}),
  };
  // The button that switches everything on is offered only while the condition is not met, since
  // there would be nothing left for it to change otherwise.
  if (!met) {
    rows.push_back(PrimaryTextButton(
        {.key = Key("notifications-enable-all-for-free"),
         .text = notificationsPageText("enable_all", locale),
         .onPressed = [this] { spawn(_enableAllForFree(), "notifications enable all"); },
         .width = 10000}));
  }
  return notificationsCard(rows, Key("notifications-free-condition-banner"), tone);
}

// Both rows are passed as usable whatever the settings say. The email switch thus still reacts
// when the main switch is off, unlike the categories, frequency and quiet hours, which follow
// settings.enabled.
Widget NotificationsPageState::_switchCard(const std::string& locale) {
  return notificationsCard({
      notificationsSwitchRow(
          "notifications-master", tr("notifications_master_title"), tr("notifications_master_desc"),
          settings.enabled, true,
          [this](bool v) { spawn(_update(settings.copyWith({.enabled = v})), "notifications"); }),
      notificationsSwitchRow(
          "notifications-email", notificationsPageText("email_title", locale),
          notificationsPageText("email_desc", locale), settings.emailEnabled, true,
          [this](bool v) {
            // copyWith names the one field that changes and the others come from settings. The
            // lambda reaches settings through this, so it starts from the values held at the time
            // of the tap and not from those at the time of drawing.
            spawn(_update(settings.copyWith({.emailEnabled = v})), "notifications");
          }),
  });
}

// Shows one of three states: granted, denied, or anything else, which is worded as unknown. The
// icon and its colour distinguish only granted from the rest, so denied and unknown differ by
// their text and by the button below.
Widget NotificationsPageState::_permissionCard() {
  const bool granted = permission == NotificationPermission::granted;
  const char* line = granted ? "notifications_permission_granted"
                     : permission == NotificationPermission::denied
                         ? "notifications_permission_denied"
                         : "notifications_permission_unknown";
  Widgets rows{notificationsSectionTitle(tr("notifications_permission_title")),
               Row({Icon(granted ? Icons::checkCircle : app_icons::notificationsBellOff,
                         {.size = 18, .color = granted ? kSettingsGreen : app_colors::muted}),
                    SizedBox(8, 0),
                    Expanded(Text(tr(line), {.key = Key("notifications-permission-state"),
                                             .style = {.size = 13.0, .color = Colors::white}}))})};
  // No button is needed once permission is granted. In the other two states the same button does
  // different work, and its label is chosen by the same flag as its action.
  if (!granted) {
    const bool denied = permission == NotificationPermission::denied;
    rows.push_back(PrimaryTextButton({.key = Key("notifications-permission-request"),
                                      .text = tr(denied ? "notifications_open_system_settings"
                                                        : "notifications_permission_request"),
                                      .onPressed =
                                          [this, denied] {
                                            // The flag was captured when the button was drawn, so
                                            // a tap does what the visible label says even if
                                            // permission has changed since. A denied permission
                                            // leads to the system settings; an unknown one starts
                                            // the request.
                                            if (denied) {
                                              _openSystemSettings();
                                              return;
                                            }
                                            spawn(_requestPermission(), "notifications permission");
                                          },
                                      .width = 10000}));
  }
  return notificationsCard(rows, Key("notifications-permission-card"));
}

// Draws one switch for each entry of kReminderCategories, in that order. The name from
// reminderCategoryName goes into the widget key and both translation keys, so a new category needs
// a "_title" and a "_desc" text under its name.
Widget NotificationsPageState::_categoriesCard() {
  Widgets rows{notificationsSectionTitle(tr("notifications_categories_title"))};
  for (ReminderCategory category : kReminderCategories) {
    const std::string name = reminderCategoryName(category);
    // A category is on when it is in the set. The rows keep showing this while the main switch is
    // off; they are then dimmed and do not react, so the choice is still visible.
    const bool on = settings.categories.count(category) > 0;
    rows.push_back(notificationsSwitchRow(
        "notifications-cat-" + name, tr("notifications_cat_" + name + "_title"),
        tr("notifications_cat_" + name + "_desc"), on, settings.enabled, [this, category](bool v) {
          // Works on a copy of the set, so the current settings stay untouched until _update
          // receives the new ones. Inserting a category already present or erasing an absent one
          // changes nothing, which makes a repeated tap harmless.
          auto categories = settings.categories;
          if (v)
            categories.insert(category);
          else
            categories.erase(category);
          spawn(_update(settings.copyWith({.categories = categories})), "notifications");
        }));
  }
  return notificationsCard(rows, Key("notifications-categories"));
}

// Draws three equal segments of which the one matching settings.frequency is highlighted. The
// description under them follows the same setting, so after a change both move together on the
// next build.
Widget NotificationsPageState::_frequencyCard() {
  Widgets segments;
  for (ReminderFrequency f :
       {ReminderFrequency::rare, ReminderFrequency::normal, ReminderFrequency::frequent}) {
    const std::string name = reminderFrequencyName(f);
    const bool current = settings.frequency == f;
    // Left empty while notifications are off, which removes the tap action from the segment; the
    // row is dimmed to 0.45 to match. While they are on, the highlighted segment can be tapped too
    // and sends its own value again.
    std::function<void()> tap;
    if (settings.enabled)
      tap = [this, f] { spawn(_update(settings.copyWith({.frequency = f})), "notifications"); };
    // Used both as the visible text and as the semantic label, so a screen reader names the
    // segment by the words on screen.
    const std::string label = tr("notifications_frequency_" + name);
    segments.push_back(Expanded(MakeTvFocusable(
        {.key = Key("notifications-frequency-" + name),
         .child = Container(
             {.padding = EdgeInsets::symmetric(8, 10),
              .decoration =
                  BoxDecoration{
                      .color = current ? kSettingsGreen.withAlpha(0.22) : Color::argb(0x00000000),
                      .border = {1, current ? kSettingsGreen : kSettingsCardBorder},
                      .radius = BorderRadius::circular(10)},
              .child = Center(Text(
                  label, {.style = {.size = 14.0,
                                    .weight = current ? FontWeight::semiBold : FontWeight::regular,
                                    .color = Colors::white}}))}),
         .onTap = std::move(tap),
         .radius = 10,
         .semanticLabel = label})));
  }
  return notificationsCard({notificationsSectionTitle(tr("notifications_frequency_title")),
                            Opacity(settings.enabled ? 1.0 : 0.45, Row(segments, {.spacing = 8})),
                            Text(tr("notifications_frequency_desc_" +
                                    std::string(reminderFrequencyName(settings.frequency))),
                                 {.key = Key("notifications-frequency-desc"),
                                  .style = {.size = 12.0, .color = app_colors::muted}})},
                           Key("notifications-frequency"));
}

// The start and end hours appear only as numbers inside the description, without padding: a start
// hour of 7 is written as "7". The switch changes quietHours alone and leaves both hours as they
// are.
Widget NotificationsPageState::_quietHoursCard() {
  return notificationsCard({notificationsSwitchRow(
      "notifications-quiet-hours", tr("notifications_quiet_hours_title"),
      tr("notifications_quiet_hours_desc", {{"start", std::to_string(settings.quietStartHour)},
                                            {"end", std::to_string(settings.quietEndHour)}}),
      settings.quietHours, settings.enabled,
      [this](bool v) { spawn(_update(settings.copyWith({.quietHours = v})), "notifications"); })});
}

// Draws the message alone, or wraps it in a NoticeImpression when errorNotice is there to identify
// it. It requires message to be set.
Widget NotificationsPageState::_errorLine(BuildContext&) {
  Widget line = Text(*message, {.key = Key("notifications-message"),
                                .style = {.size = 13.0, .color = app_colors::errorRed},
                                .align = TextAlign::center});
  if (!errorNotice) return line;
  // The notice's fields are copied into locals because the callback below can run after
  // errorNotice has been replaced or cleared. The route is held weakly, so the callback does not
  // keep it alive.
  const Alive alive = this->alive();
  const int64_t identity = errorNotice->identity;
  const NoticeOrigin origin = errorNotice->origin;
  const std::weak_ptr<Route> route = errorNotice->route;
  const bool hasRoute = errorNotice->hasRoute;
  // Reports the line as an inline error under the notice's identity. The stillCurrent callback
  // lets the wrapper ask later whether the same error is still the one on show.
  return NoticeImpression(
      {.reason = errorNotice->reason,
       .severity = "error",
       .presentation = "inline",
       .identity = std::to_string(identity),
       .stillCurrent = [this, alive, identity, origin, route, hasRoute]() -> std::optional<bool> {
         // The order of these tests matters: alive is a captured copy and is checked before
         // anything is read through this, and errorNotice is checked before it is dereferenced. A
         // newer error has another identity, so the old line then answers false. The origin and
         // the route must still be current as well.
         return alive && mounted() && errorNotice && errorNotice->identity == identity &&
                origin.isCurrent() && _routeCurrent(route, hasRoute);
       },
       .child = line});
}

}  // namespace quelvo
