/*
 * Runs the settings hub's asynchronous work: the logout, the loads that fill the page's state, and
 * the switches that store a setting. The page can go away while a task is suspended, so the
 * coroutines take an Alive before their first wait and check it before touching members again.
 * Loads that may overlap also number themselves and drop a late answer. The switches show the new
 * value at once, then store it, and put the previous one back when storing reports failure.
 */
#include "foundation/cancellation.h"
#include "pages/settings/settings_page_state.h"
#include "widgets/snack_notice.h"

namespace quelvo {
namespace settings_hub {

Task<void> SettingsPageState::_logout() {
  // One confirmation at a time: the native alert does not hold back presses that reach the page
  // another way (a screen reader, a busy window manager), and each would stack one more.
  if (_loggingOut) co_return;
  const Alive alive = this->alive();
  _loggingOut = true;
  // Clears the flag on every way out, a cancelled or failed wait included; otherwise logout would
  // stay blocked on this page. It holds its own Alive because the page may be gone by then.
  struct Ends {
    SettingsPageState* page;
    Alive alive;
    ~Ends() {
      if (alive) page->_loggingOut = false;
    }
  } ends{this, alive};
  // Copied before the first wait, since a logout that succeeds after the page has gone must still
  // call it.
  const std::function<void()> onLoggedOut = widget().onLoggedOut;
  auto alerts = platformService<AlertDialogs>();
  if (!alerts) co_return;
  AlertRequest request{.title = tr("logout"),
                       .message = tr("are_you_sure_you_want_to_logout"),
                       .style = AlertStyle::question,
                       .buttons = {{tr("cancel")}, {tr("logout"), true}}};
  Task<std::optional<size_t>> asking = alerts->show(std::move(request));
  const std::optional<size_t> answer = co_await asking;
  // Index 1 is the logout button, the second in the request; cancel (0) and an empty answer both
  // stop here.
  if (answer != size_t{1}) co_return;
  // Kept here: the time limit holds the event's task only weakly.
  Task<void> event = AppActionEvents::record("logout");
  // Holds the logout for at most 3 seconds. The answer is not read, so logging out goes on whether
  // or not the event was recorded in time.
  Task<bool> recording = withTimeout(event, kLogoutEventWait);
  co_await recording;
  Task<DataOrFailure<Nothing>> loggingOut = MyAPI::logout();
  const DataOrFailure<Nothing> result = co_await loggingOut;
  // The success steps touch no member of the page and run even without it; just the error text
  // needs the page alive.
  if (result.isSuccess()) {
    Task<void> clearing = ActiveServicesCacheService::clear();
    co_await clearing;
    if (onLoggedOut) onLoggedOut();
    cachedAccountInfo().reset();
  } else if (alive) {
    _error = result.message() ? result.message()->display() : tr("unexpected_error");
  }
  if (alive) setState();
}

Task<void> SettingsPageState::_loadGiftAccess() {
  const Alive alive = this->alive();
  // If a second load starts while the first waits, the first holds 1, finds 2 on return and drops
  // its answer. The revision does the same for an account that changed meanwhile.
  const int generation = ++_giftAccessGeneration;
  const int64_t revision = currentRevision();
  auto check = SettingsPage::hooks().giftPurchaseCheck;
  if (!check) co_return;
  bool allowed = false;
  try {
    Task<bool> checking = check();
    allowed = co_await checking;
  } catch (...) {
    // A cancellation must pass through; other failures count as not allowed to buy.
    rethrowIfCancelled();
    allowed = false;
  }
  if (!alive || generation != _giftAccessGeneration || revision != currentRevision()) co_return;
  if (allowed != _canBuyGift) setState([&] { _canBuyGift = allowed; });
}

Task<void> SettingsPageState::_loadEmailChange() {
  const Alive alive = this->alive();
  // Raised before the early return, so even a call that loads nothing makes an older pending
  // answer stale.
  const int generation = ++_emailChangeGeneration;
  auto load = SettingsPage::hooks().emailChangeState;
  if (!load || !MyAPI::auth()) co_return;
  EmailChangeStateAnswer answer;
  try {
    Task<EmailChangeStateAnswer> loading = load();
    answer = co_await loading;
  } catch (...) {
    rethrowIfCancelled();
    co_return;
  }
  if (!alive || generation != _emailChangeGeneration) co_return;
  setState([&] {
    _emailChangeState = answer.state;
    _emailChangeUnsupported = answer.failureCode == "not_supported";
  });
  // Reported once in the life of this state object, however often the load repeats.
  if (answer.state && answer.state->typoFix && !_typoOfferReported) {
    _typoOfferReported = true;
    AppActionEvents::send(
        "email_change_typo_offer_shown",
        {{"source", "typo_banner"}, {"confirm", answer.state->confirm}, {"typo_fix", true}});
  }
}

template <class T, class Read>
Task<void> SettingsPageState::_loadShown(Read read, T SettingsPageState::*shown) {
  const Alive alive = this->alive();
  T value = this->*shown;
  try {
    // Called inside the try, so a read that throws before giving a task also keeps the shown
    // value.
    Task<T> loading = read();
    value = co_await loading;
  } catch (...) {
    rethrowIfCancelled();
    co_return;
  }
  if (alive && value != this->*shown) setState([&] { this->*shown = value; });
}

Task<void> SettingsPageState::_loadNotificationsState() {
  return _loadShown([] { return settingsSeams().notificationsEnabled(); },
                    &SettingsPageState::_notificationsEnabled);
}

Task<void> SettingsPageState::_loadKestrixDiagnosticMode() {
  return _loadShown([] { return settingsSeams().kestrixDiagnosticMode(); },
                    &SettingsPageState::_kestrixMode);
}

Task<void> SettingsPageState::_loadAdBlockDns() {
  const Alive alive = this->alive();
  Task<bool> reading = AdBlockDnsSettings::isEnabled();
  const bool enabled = co_await reading;
  if (alive) setState([&] { _adBlockDns = enabled; });
}

Task<void> SettingsPageState::_onAdBlockDnsChanged(bool value) {
  const Alive alive = this->alive();
  // May be unset if the first load has not answered; a failed store then returns to unset, not to
  // false.
  const std::optional<bool> previous = _adBlockDns;
  setState([&] { _adBlockDns = value; });
  Task<bool> storing = AdBlockDnsSettings::setEnabled(value);
  const bool stored = co_await storing;
  if (!alive) co_return;
  if (stored) {
    AppActionEvents::setting("adblock_dns", value);
  } else {
    setState([&] {
      _adBlockDns = previous;
      _error = tr("unexpected_error");
    });
  }
}

Task<void> SettingsPageState::_onBatterySaverChanged(bool value) {
  // A change during another is ignored, so previous below is not a value still waiting to be
  // stored.
  if (_batterySaver.value().applying) co_return;
  const Alive alive = this->alive();
  const std::optional<bool> previous = _batterySaver.value().enabled;
  setState([&] { _batterySaver.setValue({.enabled = value, .applying = true}); });
  Task<bool> storing = settingsSeams().setBatterySaver(value);
  const bool stored = co_await storing;
  if (!alive) co_return;
  if (!stored) {
    setState([&] {
      _batterySaver.setValue({.enabled = previous, .applying = false});
      _error = tr("unexpected_error");
    });
    co_return;
  }
  // The setting is already stored here, so a failure to apply it is not rolled back but reported
  // as taking effect on the next connect.
  KestrixSettingApply applied = KestrixSettingApply::nextConnect;
  try {
    Task<KestrixSettingApply> applying = SettingsPage::hooks().applyBatterySaver();
    applied = co_await applying;
  } catch (...) {
    rethrowIfCancelled();
    applied = KestrixSettingApply::nextConnect;
  }
  if (!alive) co_return;
  std::optional<std::string> message;
  if (applied == KestrixSettingApply::reconnected) {
    message = tr(value ? "battery_saver_reconnected" : "battery_saver_reconnected_off");
  } else if (applied == KestrixSettingApply::nextConnect) {
    message = tr("battery_saver_next_connect");
  }
  setState(
      [&] { _batterySaver.setValue({.enabled = value, .applying = false, .message = message}); });
  if (message) {
    // Without snack bars around the page, the message is still kept in _batterySaver.
    if (auto* bars = snackBarsOf(context())) {
      bars->hideCurrent();
      showSnackNotice(*bars, Key("settings-battery-saver-snack"), "snackbar_message", "info",
                      *message);
    }
  }
}

}  // namespace settings_hub
}  // namespace quelvo
