/*
 * Builds the desktop tray settings page from two sources. The tray's own switches read DesktopTray
 * and send their changes through applyChange, and the page rebuilds when the tray notifies. The
 * alerts switch instead reads a copy loaded from NotificationSettingsStore, which is loaded again
 * whenever the store's revision reports a change. Switches that make no sense without a visible
 * icon are disabled, and a note with a quit button appears when the icon is wanted but not up.
 */
#include "pages/tray/desktop_tray_page.h"

#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "services/notifications/notification_settings_store.h"
#include "services/tray/desktop_tray.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

class DesktopTrayPageState;

class DesktopTrayPage : public StatefulOf<DesktopTrayPage, DesktopTrayPageState> {
 public:
  std::string typeName() const override { return "DesktopTrayPage"; }
};

const Color kTitle = Colors::white;

// Builds a labelled switch whose key serves as both translation key and widget key, so it must be
// unique on the page. hint may be null, which leaves the second line out.
Widget switchRow(const char* key, const char* hint, bool value, bool enabled,
                 std::function<void(bool)> onChanged) {
  Widgets texts{Text(tr(key), {.style = {.size = 15.0, .color = kTitle}})};
  if (hint)
    texts.push_back(Text(tr(hint), {.style = {.size = 12.0, .color = kTitle.withAlpha(0.6)}}));
  std::function<void()> toggle;
  // The row's toggle takes no argument, so it passes the opposite of the value drawn: a row
  // showing true asks for false. When disabled it stays empty, in step with the switch, whose
  // callback is then null.
  if (enabled && onChanged) toggle = [onChanged, value] { onChanged(!value); };
  return ControlRow(
      {.title = tr(key),
       .subtitle = hint ? tr(hint) : std::string(),
       .checked = value,
       .onToggle = std::move(toggle),
       .child = Padding(
           EdgeInsets::symmetric(16, 10),
           Row({Expanded(Opacity(enabled ? 1.0 : 0.45,
                                 Column(texts, {.crossAxisAlignment = CrossAxisAlignment::start,
                                                .spacing = 2}))),
                Switch({.key = Key(key),
                        .value = value,
                        .onChanged = enabled ? onChanged : nullptr})}))});
}

// Starts from the tray's settings at the moment of the press and changes just the fields set in
// change, so switching one option carries the others over.
void applyChange(const DesktopTraySettingsChange& change) {
  auto& tray = DesktopTray::instance();
  spawn(tray.apply(tray.settings().copyWith(change)), "tray settings apply");
}

Widget note(const char* key, Color color) {
  return Padding(EdgeInsets::symmetric(16, 6),
                 Text(tr(key), {.key = Key(key), .style = {.size = 13.0, .color = color}}));
}

class DesktopTrayPageState : public State<DesktopTrayPage> {
 public:
  void initState() override {
    // The listener captures this without an alive check, so the subscription must end with the
    // page; dispose() resets it for that reason.
    settingsRevision_ = NotificationSettingsStore::revision().addListener(
        [this] { spawn(_load(), "tray alerts"); });
    spawn(_load(), "tray alerts");
  }

  void dispose() override { settingsRevision_.reset(); }

  Widget build(BuildContext&) override {
    auto& tray = DesktopTray::instance();
    return PrimaryBackground(ListenableBuilder(
        tray, [this, &tray](BuildContext& context) { return _body(context, tray); }));
  }

 private:
  Task<void> _load() {
    // Taken before the wait, because the state may be gone when the coroutine resumes; members are
    // touched only after it has been tested.
    const Alive alive = this->alive();
    auto loading = NotificationSettingsStore::load();
    const NotificationSettings loaded = co_await loading;
    if (!alive || !mounted()) co_return;
    setState([this, loaded] { notifications_ = loaded; });
  }

  // Stored on this device only: the tray's alerts are no backend setting.
  Task<void> _saveConnectionAlerts(bool on) {
    // One save at a time: a second call while saving_ is set returns at once. The switch is
    // disabled for the same time.
    if (saving_) co_return;
    const Alive alive = this->alive();
    setState([this] { saving_ = true; });
    bool saved = false;
    try {
      // Loads the stored settings afresh and changes one field in them. Saving the page's own copy
      // could write back old values of the other notification settings.
      auto loading = NotificationSettingsStore::load();
      const NotificationSettings current = co_await loading;
      if (!alive) co_return;
      auto saving =
          NotificationSettingsStore::save(current.copyWith({.connectionAlerts = on}), false);
      saved = co_await saving;
    } catch (...) {
      // catch (...) also catches a cancellation, which must travel on and not end up as a failed
      // save with a notice.
      rethrowIfCancelled();
      saved = false;
    }
    if (!alive || !mounted()) co_return;
    // notifications_ is not changed here, since _load alone sets it. After a failed save the
    // switch therefore goes on showing the value loaded last.
    setState([this] { saving_ = false; });
    if (saved) co_return;
    if (auto* bars = snackBarsOf(context()))
      showSnackNotice(*bars, Key("tray_alerts_failed"), "operation_failed", "error",
                      tr("tray_operation_failed"));
  }

  Widget _body(BuildContext& context, DesktopTray& tray) {
    const auto& s = tray.settings();
    const bool idle = !tray.applying();
    // Wanted and actually shown are two things: with icon() true but iconVisible() false, the
    // close, minimize and start-hidden switches are disabled, while the icon switch itself still
    // works.
    const bool iconUp = s.icon() && tray.iconVisible();
    Widgets rows{
        Padding(EdgeInsets::symmetric(16, 12),
                Text(tr("tray_intro"),
                     {.key = Key("tray_intro"), .style = {.size = 14.0, .color = kTitle}})),
        switchRow("tray_icon", nullptr, s.icon(), idle, [](bool v) { applyChange({.icon = v}); }),
        switchRow("tray_close", "tray_close_hint", s.close(), idle && iconUp,
                  [](bool v) { applyChange({.close = v}); }),
        switchRow("tray_minimize", nullptr, s.minimize(), idle && iconUp,
                  [](bool v) { applyChange({.minimize = v}); }),
        Divider(),
        switchRow("tray_autostart", nullptr, s.autostart(), idle,
                  [](bool v) { applyChange({.autostart = v}); }),
        switchRow("tray_start_hidden", "tray_start_hidden_hint", s.startHidden(),
                  idle && iconUp && s.autostart(), [](bool v) { applyChange({.startHidden = v}); }),
        Divider(),
        switchRow("tray_alerts", "tray_alerts_hint", notifications_.connectionAlerts, !saving_,
                  [this](bool v) { spawn(_saveConnectionAlerts(v), "tray alerts save"); }),
    };
    // Without a visible icon there is no tray menu to quit from, so the page offers the action
    // itself. With the icon switched off by choice, neither the note nor the button appears.
    if (s.icon() && !tray.iconVisible()) {
      rows.push_back(note("tray_unavailable", kTitle.withAlpha(0.8)));
      rows.push_back(
          Padding(EdgeInsets::symmetric(8, 0),
                  TextButton({.key = Key("tray_quit"), .label = tr("tray_quit"), .onPressed = [] {
                                spawn(DesktopTray::instance().quit(), "tray page quit");
                              }})));
    }
    if (tray.message()) {
      rows.push_back(Padding(
          EdgeInsets::symmetric(16, 6),
          Text(*tray.message(), {.key = Key("tray_message"),
                                 .style = {.size = 13.0, .color = themeOf(context).error}})));
    }
    rows.push_back(note("tray_device_only", kTitle.withAlpha(0.6)));
    return Column(
        {QuelvoAppBar({.title = AppBarTitleText(tr("tray_settings"))}),
         Expanded(ScrollView(
             {.child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch})}))});
  }

  NotificationSettings notifications_;
  bool saving_ = false;
  Subscription settingsRevision_;
};

}  // namespace

Widget makeDesktopTrayPage() { return make<DesktopTrayPage>(); }

}  // namespace quelvo
