/*
 * Draws one card whose row and switch both flip the same flag, with a spinner in its place until
 * the stored choice has been read. A flip is drawn first and saved afterwards, and the result of
 * the save decides whether it stays. A saved "on" then starts a connect, and a counter of running
 * connects keeps a progress line under the card. The coroutines take an Alive token before their
 * first wait and test it before touching the page again, because the page can close in between.
 */
#include "pages/settings/kill_switch_page.h"

#include "localization/translations.h"
#include "pages/settings/vpn_settings_seams.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/back_bar_page.h"
#include "widgets/back_title_bar.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/primary_loading.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/settings/settings_tiles.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

// Space between the top system inset and the content, clear of the app bar.
constexpr double kKillSwitchPageContentTop = 80;
// Used by both the card and the row's focus outline, so the outline follows the card's corners.
constexpr double kKillSwitchPageCardRadius = 16;

class KillSwitchPageState : public State<KillSwitchPage> {
 public:
  // The read is not waited for, so the page can be drawn with the spinner while it runs.
  void initState() override { spawn(_load(), "kill switch load"); }

  Widget build(BuildContext& context) override {
    BuildContext* at = &context;
    Widget bar = BackTitleBar(*at, tr("kill_switch_nav_title"), Key("kill-switch-back"));
    // The content gets the system inset plus the fixed space as top padding: an inset of 24 puts
    // its first line at 104. The centred spinner needs no such offset.
    Widget body = _loading ? Center(PrimaryLoading(36), Key("kill-switch-loading"))
                           : _content(mediaOf(context).padding.top + kKillSwitchPageContentTop);
    return PrimaryBackground(UnfocusingBarStack(*at, body, bar), BgType::simple,
                             Key("kill-switch-page"));
  }

 private:
  Widget _content(double top) {
    Widget toggle = Switch({.key = Key("kill-switch-toggle"),
                            .value = _enabled,
                            .onChanged = [this](bool v) { spawn(_onToggle(v), "kill switch"); },
                            .activeColor = kSettingsGreen});
    // The row works out the opposite value when it is pressed, not when it is built, so it follows
    // the latest _enabled. The switch hands over its new value itself.
    Widget row =
        Pressable({.key = Key("kill-switch-tile"),
                   .onPressed = [this] { spawn(_onToggle(!_enabled), "kill switch"); },
                   .focusRadius = kKillSwitchPageCardRadius,
                   .child = Padding(EdgeInsets::symmetric(16, 12),
                                    Row({Expanded(Text(tr("kill_switch_toggle_label"),
                                                       {.style = {.size = 16.0,
                                                                  .weight = FontWeight::semiBold,
                                                                  .color = Colors::white}})),
                                         SizedBox(12, 0), toggle}))});
    Widget card = Container(
        {.decoration = BoxDecoration{.color = kSettingsCardColor,
                                     .border = {1, kSettingsCardBorder},
                                     .radius = BorderRadius::circular(kKillSwitchPageCardRadius)},
         .child = row});
    return ScrollView(
        {.key = Key("kill-switch-scroll"),
         .padding = EdgeInsets{.left = 16, .top = top, .right = 16, .bottom = 28},
         .child = Column({BodyTitleText({.key = Key("kill-switch-title"),
                                         .text = tr("kill_switch_nav_title"),
                                         .fontSize = 26}),
                          SizedBox(0, 10),
                          BodySimpleText({.key = Key("kill-switch-description"),
                                          .text = tr("kill_switch_description"),
                                          .color = app_colors::muted}),
                          SizedBox(0, 20), card, SizedBox(0, 14),
                          BodySimpleText({.key = Key("kill-switch-enforcement-note"),
                                          .text = tr("kill_switch_app_enforcement_note"),
                                          .color = app_colors::muted,
                                          .fontSize = 12}),
                          _connectingNote()},
                         {.crossAxisAlignment = CrossAxisAlignment::stretch,
                          .mainAxisSize = MainAxisSize::min})});
  }

  // Only that the connect runs is shown here; how it ends is home's to tell.
  Widget _connectingNote() {
    // Tests a count, not a flag, because connects can overlap. Turning the switch on, off and on
    // again may take the count 0, 1, 2, and the note goes only when both connects have ended.
    if (_connects == 0) return SizedBox(0, 0);
    return Padding(EdgeInsets::only(0, 12, 0, 0),
                   Row({PrimaryLoading(14), SizedBox(8, 0),
                        Expanded(BodySimpleText({.key = Key("kill-switch-connecting"),
                                                 .text = tr("kill_switch_connecting"),
                                                 .color = app_colors::muted,
                                                 .fontSize = 12}))},
                       {.mainAxisAlignment = MainAxisAlignment::center}));
  }

  Task<void> _connect() {
    const Alive alive = this->alive();
    // Counted before the wait so that the note shows from the start. The matching decrement is
    // skipped when the page is gone, since the counter went with it.
    setState([&] { ++_connects; });
    Task<bool> connecting = vpnSettingsSeams().connectForOnDemand();
    // The connect's result is dropped on purpose; only its end matters to the counter.
    co_await connecting;
    if (alive) setState([&] { --_connects; });
  }

  Task<void> _load() {
    const Alive alive = this->alive();
    Task<bool> reading = KillSwitchSettings::isEnabled();
    const bool enabled = co_await reading;
    if (!alive) co_return;
    // Both fields change in one step, so the switch is not drawn with the initial false before the
    // stored value is in place.
    setState([&] {
      _enabled = enabled;
      _loading = false;
    });
  }

  // Each toggle saves on its own; a failed save shows the opposite of the value it tried.
  Task<void> _onToggle(bool value) {
    const Alive alive = this->alive();
    setState([&] { _enabled = value; });
    Task<bool> saving = KillSwitchSettings::setEnabled(value);
    const bool saved = co_await saving;
    // Reporting and connecting depend on the save alone, not on the page: a user who leaves right
    // after the tap still gets both.
    if (saved) {
      AppActionEvents::setting("kill_switch", value);
      // With the page open the connect goes through _connect, which counts it for the note. With
      // the page closed the engine is asked directly, because _connect would touch state that no
      // longer exists. A saved "off" takes neither branch.
      if (value && alive) {
        spawn(_connect(), "kill switch on-demand connect");
      } else if (value) {
        spawn(vpnSettingsSeams().connectForOnDemand(), "kill switch on-demand connect");
      }
      co_return;
    }
    if (alive) setState([&] { _enabled = !value; });
  }

  bool _loading = true;
  // Only a placeholder until _load has run; the spinner hides it.
  bool _enabled = false;
  int _connects = 0;  // on-demand connects this page started and that still run
};

}  // namespace

std::unique_ptr<StateBase> KillSwitchPage::createState() const {
  return std::make_unique<KillSwitchPageState>();
}

Widget MakeKillSwitchPage() { return make<KillSwitchPage>(); }

}  // namespace quelvo
