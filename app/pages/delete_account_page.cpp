/*
 * Walks a signed-in user through deleting the account, with AccountDeletionController holding the
 * stage, the error and the proof still needed. Opening the page starts two independent loads, the
 * deletion capability and the subscriptions, and the buttons stay hidden until billing has settled
 * and the controller is idle. Each controller change rebuilds the page, and _controls turns the
 * current stage and mode into at most one button. The final button goes through _confirmDelete,
 * which checks the password and asks in a native dialog, and then _delete, which records the
 * event, runs the deletion and pops with true. An account revision change wipes the typed password
 * and code at any point.
 */
#include "pages/delete_account_page.h"

#include <memory>
#include <optional>

#include "channels/app_lifecycle.h"
#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "localization/interface_language.h"
#include "localization/translations.h"
#include "platform/alert_dialogs.h"
#include "services/account_deletion_controller.h"
#include "services/my_api/account_deletion_api.h"
#include "services/my_api/my_api.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"
#include "widgets/account/account_page_frame.h"
#include "widgets/account/back_page_frame.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/notice_impression.h"
#include "widgets/primary_loading.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/text_fields/primary_text_field.h"

namespace quelvo {
namespace {

// Declared ahead because the page below names its state class as a template argument before that
// class is defined.
class DeleteAccountPageState;

class DeleteAccountPage : public StatefulOf<DeleteAccountPage, DeleteAccountPageState> {
 public:
  std::string typeName() const override { return "DeleteAccountPage"; }
};

// Bounds how long the page can stay without buttons, since _controls adds none while billing is
// loading.
constexpr auto kBillingLimit = std::chrono::seconds(12);
// The deletion waits for its analytics event, so this is the longest delay that a slow recording
// can add.
constexpr auto kConfirmedEventLimit = std::chrono::seconds(3);
// The message shown for a shorter password has the number 6 in its translation key, so a change
// here needs a new text too.
constexpr int kMinPasswordLength = 6;

Widget Line(const std::string& text, Key key = {}) { return AccountBodyText(text, std::move(key)); }

Widget Card(Key key, Widgets children) {
  return Container({.key = std::move(key),
                    .padding = EdgeInsets::all(14),
                    .decoration = BoxDecoration{.color = Color::argb(0x14FFFFFF),
                                                .radius = BorderRadius::circular(14)},
                    .child = Column(std::move(children), {.spacing = 8})});
}

// The translation key doubles as the widget key, so a label key should appear once among the
// children of one parent.
Widget LinkButton(const char* labelKey, std::function<void()> onPressed) {
  return TextButton({.key = Key(labelKey),
                     .label = tr(labelKey),
                     .onPressed = std::move(onPressed),
                     .foreground = Colors::white});
}

// The notice text of a subscription that keeps billing ("off" has none).
std::optional<std::string_view> billingKey(const DeletionBillingSubscription& s) {
  static const std::vector<std::pair<std::string, std::string_view>> keys = {
      {"apple_on", TrKey("delete_account_billing_apple_on")},
      {"apple_unknown", TrKey("delete_account_billing_apple_unknown")},
      {"googleplay_on", TrKey("delete_account_billing_googleplay_on")},
      {"googleplay_unknown", TrKey("delete_account_billing_googleplay_unknown")},
      {"site_on", TrKey("delete_account_billing_site_on")},
      {"site_unknown", TrKey("delete_account_billing_site_unknown")},
  };
  // The lookup joins provider and renewal, so "apple" with "unknown" finds "apple_unknown". A
  // provider or renewal state outside the table gives no key, and build then leaves that
  // subscription out.
  for (const auto& [name, key] : keys)
    if (name == s.provider + "_" + s.renewal) return key;
  return std::nullopt;
}

Widget ActionButton(const char* labelKey, std::function<void()> onPressed) {
  return PrimaryTextButton(
      {.key = Key(labelKey), .text = tr(labelKey), .onPressed = std::move(onPressed)});
}

class DeleteAccountPageState : public State<DeleteAccountPage> {
 public:
  // Creates _flow, which build and the other methods dereference without a check, and attaches the
  // listeners before the two loads start so that no change they cause is missed.
  void initState() override {
    _flow = std::make_unique<AccountDeletionController>(
        std::make_shared<AccountDeletionApiGateway>(),
        [](std::string uri) { return launchUrl(std::move(uri), LaunchMode::externalApplication); });
    flowSub_ = _flow->addListener([this] { _flowChanged(); });
    revisionSub_ = MyAPI::accountRevision().addListener([this] { _sessionChanged(); });
    // The page also works without a lifecycle service; it then does not refresh billing on return
    // to the app and the controller is not told about foreground changes.
    if (auto lifecycle = platformService<AppLifecycle>()) {
      lifecycle_ = lifecycle;
      lifecycleSub_ = lifecycle->addStateListener([this](AppLifecycleState s) { _lifecycle(s); });
    }
    AppActionEvents::send("account_delete_started");
    spawn(_flow->load(), "deletion capability");
    spawn(_loadBilling(), "deletion billing");
  }

  // Listeners are dropped before the controller is disposed, so nothing it does while shutting
  // down can call back into this state. The typed password and code are wiped as well.
  void dispose() override {
    lifecycleSub_ = {};
    flowSub_ = {};
    revisionSub_ = {};
    _flow->dispose();
    _password.clear();
    _code.clear();
  }

  Widget build(BuildContext& context) override {
    // The button callbacks run after build has returned, so they hold the address of the context,
    // which must stay valid as long as the widgets built here.
    BuildContext* at = &context;
    Widgets children{AccountTitleText(tr("delete_account_title"), Key("delete-account-title")),
                     Line(tr("delete_account_warning"))};
    if (_billingLoading) {
      children.push_back(PrimaryLoading(24, Key("delete-billing-loading")));
    } else {
      // Filtering on billingKey here is what lets _billingNotice dereference the key without a
      // check.
      for (const auto& s : _billing.subscriptions)
        if (billingKey(s)) children.push_back(_billingNotice(s));
      // Subscriptions that were read are still listed above this card, so an incomplete answer
      // adds a retry and hides nothing.
      if (!_billing.complete)
        children.push_back(Card(Key("delete-billing-unavailable"),
                                {Line(tr("delete_account_billing_unavailable")),
                                 LinkButton("delete_account_billing_retry", [this] {
                                   spawn(_loadBilling(), "deletion billing");
                                 })}));
    }
    if (_needsPassword())
      children.push_back(PrimaryTextField({.key = Key("delete-password"),
                                           .label = tr("password_for_delete"),
                                           .hint = tr("type_your_password"),
                                           .controller = &_password,
                                           .obscureText = true,
                                           .autocorrect = false,
                                           .enableSuggestions = false}));
    if (_error) children.push_back(AccountErrorBox(*_error, Key("delete-error")));
    _controls(*at, children);
    if (_busy() || _billingLoading) children.push_back(PrimaryLoading(28, Key("delete-busy")));
    return BackPageFrame(Key("delete-account-back"), [at] { MyNavigator::pop(*at); },
                         {.key = Key("delete-account-page"),
                          .title = tr("delete_account_title"),
                          .children = std::move(children)});
  }

 private:
  // False until the capability has loaded, so the password field appears once the backend has
  // asked for a password.
  bool _needsPassword() const {
    return _flow->confirmation() && _flow->confirmation()->mode == AccountDeletionMode::password;
  }
  std::optional<std::string> _provider() const {
    if (!_flow->confirmation()) return std::nullopt;
    return _flow->confirmation()->provider;
  }
  // Covers both the page's own steps, such as the open dialog, and work inside the controller.
  bool _busy() const { return _deleting || _flow->busy(); }

  // Needs a subscription for which billingKey has a value. Apple gets its store link in both
  // listed states, Google Play just when renewal is "unknown", and a site subscription gets text
  // without a link.
  Widget _billingNotice(const DeletionBillingSubscription& s) {
    Widgets children{Line(tr(*billingKey(s)))};
    if (s.provider == "apple")
      children.push_back(LinkButton("delete_account_manage_apple", [this] {
        spawn(_openSubscriptions(kAppStoreSubscriptionsUrl), "store subscriptions");
      }));
    if (s.provider == "googleplay" && s.renewal == "unknown")
      children.push_back(LinkButton("delete_account_manage_google", [this] {
        spawn(_openSubscriptions(kGooglePlaySubscriptionsUrl), "store subscriptions");
      }));
    return Card(Key("delete-billing-" + s.provider), std::move(children));
  }

  // The checks run from the most blocking state to the least, and each blocking one returns, so
  // their order decides what the user sees. Moving a later check up could offer a deletion button
  // in a state that must not have one.
  void _controls(BuildContext& context, Widgets& children) {
    const auto& e = _flow->error();
    if (e) children.push_back(Line(deletionCodeText(*e).display(), Key("delete-flow-error")));
    // The error line above stays visible during work, while the buttons go away so that a second
    // action cannot be started.
    if (_busy() || _billingLoading) return;
    BuildContext* at = &context;
    const AccountDeletionStage s = _flow->stage();
    const auto& confirmation = _flow->confirmation();
    const auto signInAgain = [at] {
      spawn(pages().open(*at, kDeleteAccountLoginRoute), "sign in again");
    };
    // The deletion may or may not have gone through, so the page explains this and offers no
    // button that would send it again.
    if (s == AccountDeletionStage::outcomeUnknown) {
      children.push_back(Line(tr("p05_outcome_unknown_help")));
      return;
    }
    // The proof belongs to another identity now; the error line is all that is shown.
    if (e == deletion_code::kAccountIdentityChanged) return;
    if (e == deletion_code::kSessionConfirmationRequired) {
      children.push_back(ActionButton("p05_sign_in_again", signInAgain));
      return;
    }
    // Without a usable confirmation the one way on is to ask again. The general text is added just
    // when no error line already explains the situation.
    if (!confirmation || confirmation->mode == AccountDeletionMode::unavailable) {
      if (!e) children.push_back(Line(tr("p05_confirmation_unavailable")));
      children.push_back(
          ActionButton("p05_retry", [this] { spawn(_flow->load(), "deletion capability"); }));
      return;
    }
    const AccountDeletionMode m = confirmation->mode;
    if (m == AccountDeletionMode::sessionConfirmationRequired) {
      children.push_back(Line(tr("p05_session_confirmation_required")));
      children.push_back(ActionButton("p05_sign_in_again", signInAgain));
      return;
    }
    // These two modes prove identity in the browser, so their button starts the provider step
    // instead of reading a password.
    const bool browser = m == AccountDeletionMode::identityEnrollmentRequired ||
                         m == AccountDeletionMode::providerConfirmation;
    if (m == AccountDeletionMode::identityEnrollmentRequired)
      children.push_back(Line(tr("p05_enrollment_explanation")));
    if (m == AccountDeletionMode::providerConfirmation)
      children.push_back(Line(tr("p05_provider_explanation")));
    // Checked before the remaining stages so that the provider is not opened a second time while a
    // browser step is pending; the button polls for its result.
    if (s == AccountDeletionStage::browserPending) {
      children.push_back(Line(tr("p05_browser_pending")));
      children.push_back(
          ActionButton("p05_check_status", [this] { spawn(_flow->poll(), "deletion poll"); }));
      return;
    }
    if (s == AccountDeletionStage::emailCode) {
      children.push_back(Line(tr("p05_email_code_help")));
      children.push_back(TextField({.key = Key("p05-email-code"),
                                    .controller = &_code,
                                    .label = tr("p05_email_code_label"),
                                    .keyboard = KeyboardKind::number,
                                    .maxLength = 6,
                                    .showCounter = true,
                                    .digitsOnly = true}));
      children.push_back(ActionButton("p05_complete_enrollment", [this] {
        // The code is copied out before the field is cleared, because clearing first would send an
        // empty string. Each attempt therefore starts with a newly typed code.
        std::string code = _code.text();
        _code.clear();
        spawn(_flow->enroll(std::move(code)), "deletion enrolment");
      }));
      return;
    }
    // No return here: after enrolment in identityEnrollmentRequired mode, browser is still true,
    // so the user sees this line followed by the open provider button.
    if (s == AccountDeletionStage::enrolled) children.push_back(Line(tr("p05_enrolled")));
    // Tested before browser, which is still true in providerConfirmation mode; the other order
    // would send a verified user back to the provider. The empty password is harmless to the
    // check, as that applies to password mode alone.
    if (s == AccountDeletionStage::providerVerified) {
      children.push_back(Line(tr("p05_provider_verified")));
      children.push_back(
          ActionButton("confirm_delete", [this] { spawn(_confirmDelete(""), "delete account"); }));
    } else if (browser) {
      children.push_back(ActionButton("p05_open_provider", [this] {
        spawn(_flow->start(interfaceLanguageCode()), "deletion confirmation");
      }));
    } else {
      children.push_back(ActionButton(
          "delete", [this] { spawn(_confirmDelete(_password.text()), "delete account"); }));
    }
  }

  // Leaving the email code stage discards a half-typed code, so it cannot reappear if the stage
  // comes back later.
  void _flowChanged() {
    if (!mounted()) return;
    if (_flow->stage() != AccountDeletionStage::emailCode) _code.clear();
    setState([] {});
  }

  // What was typed belonged to the earlier session, so it is wiped before the controller learns of
  // the change and can react.
  void _sessionChanged() {
    _code.clear();
    _password.clear();
    _flow->sessionChanged();
  }

  // The controller hears of every state, with true for resumed alone. It is told first so that
  // busy() below already reflects work it may start. Billing is then read again, because the user
  // may be returning from a store page where a subscription was cancelled.
  void _lifecycle(AppLifecycleState state) {
    const bool resumed = state == AppLifecycleState::resumed;
    _flow->foreground(resumed);
    if (resumed && !_billingLoading && !_deleting && !_flow->busy())
      spawn(_loadBilling(), "deletion billing");
  }

  Task<void> _loadBilling() {
    // Taken before the first suspension, because the page can be destroyed while a request runs.
    // After each wait alive is tested first, so that mounted() is not called on a destroyed state.
    const Alive alive = this->alive();
    setState([this] { _billingLoading = true; });
    Task<AccountDeletionBilling> reading = AccountDeletionApi::getAccountDeletionBilling();
    AccountDeletionBilling billing;
    try {
      Task<std::optional<AccountDeletionBilling>> bounded = withTimeout(reading, kBillingLimit);
      // A timeout gives an empty optional and becomes a default answer. Other failures leave
      // billing at the same default, while a cancellation is passed on instead of being treated as
      // an answer.
      billing = (co_await bounded).value_or(AccountDeletionBilling{});
    } catch (...) {
      rethrowIfCancelled();
    }
    if (!alive || !mounted()) co_return;
    setState([&] {
      _billing = std::move(billing);
      _billingLoading = false;
    });
  }

  Task<void> _openSubscriptions(std::string url) {
    const Alive alive = this->alive();
    Task<bool> opening = launchUrl(std::move(url), LaunchMode::externalApplication);
    const bool opened = co_await opening;
    // A successful launch changes nothing here; the refresh happens when the app resumes.
    if (opened || !alive || !mounted()) co_return;
    setState([this] { _error = tr("unexpected_error"); });
  }

  Task<void> _confirmDelete(std::string password) {
    if (_busy()) co_return;
    const Alive alive = this->alive();
    MyNavigator::_dismissKeyboard(context());
    // With no confirmation there is no proof to send, so the tap reloads the capability and the
    // user has to press again.
    if (!_provider()) {
      Task<void> loading = _flow->load();
      co_await loading;
      co_return;
    }
    // Problems with the password are reported before the dialog, so that the user is not asked to
    // confirm something that cannot be sent. An empty field asks for input, and five characters
    // give the length message.
    if (_needsPassword()) {
      std::optional<std::string> problem;
      if (password.empty())
        problem = tr("please_enter_data");
      else if (password.size() < kMinPasswordLength)
        problem = tr("password_must_be_at_least_6_characters_long");
      if (problem) {
        setState([&] { _error = problem; });
        co_return;
      }
    }
    // Set before the dialog opens, so a second tap ends at the _busy() check and a resume during
    // the dialog does not reload billing.
    setState([this] {
      _error.reset();
      _deleting = true;
    });
    std::optional<size_t> answer;
    if (auto alerts = platformService<AlertDialogs>()) {
      AlertRequest request{.title = tr("delete_account_title"),
                           .message = tr("delete_account_warning"),
                           .style = AlertStyle::warning,
                           .buttons = {{tr("confirm_delete"), false}, {tr("cancel"), true}}};
      Task<std::optional<size_t>> showing = alerts->show(std::move(request));
      answer = co_await showing;
    }
    if (!alive || !mounted()) co_return;
    // Index 0 is the confirm button in the list above. Cancel gives 1, and a dismissed dialog or a
    // platform without alerts leaves the answer empty, so all of these stop here and bring the
    // buttons back.
    if (answer != std::optional<size_t>(0)) {
      setState([this] { _deleting = false; });
      co_return;
    }
    Task<void> deleting = _delete(std::move(password));
    co_await deleting;
  }

  Task<void> _delete(std::string password) {
    const Alive alive = this->alive();
    setState([this] { _deleting = true; });
    Task<void> recording = AppActionEvents::record(
        "account_delete_confirmed", AppActionEvents::Props{{"provider", _provider().value_or("")}});
    // The result is ignored: a recording that runs out of time does not stop the deletion.
    Task<bool> bounded = withTimeout(recording, kConfirmedEventLimit);
    co_await bounded;
    if (!alive || !mounted()) co_return;
    // Outside password mode the controller receives no value at all, which differs from an empty
    // password.
    std::optional<std::string> sent;
    if (_needsPassword()) sent = std::move(password);
    Task<void> deleting = _flow->deleteAccount(std::move(sent));
    co_await deleting;
    if (!alive || !mounted()) co_return;
    // The deleted stage alone counts as success. _deleting stays true on this path, so no button
    // returns while the page closes.
    if (_flow->stage() == AccountDeletionStage::deleted) {
      setState([this] { _error.reset(); });
      // Shown before the pop, while this page's context can still be used to find the snack bars.
      if (auto* bars = snackBarsOf(context()))
        showSnackNotice(*bars, Key("delete-account-deleted"), "snackbar_message", "info",
                        tr("account_deleted"));
      MyNavigator::pop(context(), true);
      co_return;
    }
    // The reason for a failure is in the controller's error, which _controls shows, so the page's
    // own message is cleared and the buttons return.
    setState([this] {
      _error.reset();
      _deleting = false;
    });
  }

  std::unique_ptr<AccountDeletionController> _flow;
  TextEditingController _password;
  TextEditingController _code;
  // Holds messages from the page itself, such as password problems or a link that did not open;
  // errors of the deletion flow stay in _flow.
  std::optional<std::string> _error;
  bool _deleting = false;
  // Starts true so that the first build shows the loader instead of an empty subscription list.
  bool _billingLoading = true;
  AccountDeletionBilling _billing;
  std::shared_ptr<AppLifecycle> lifecycle_;
  Subscription lifecycleSub_, flowSub_, revisionSub_;
};

}  // namespace

Widget MakeDeleteAccountPage() { return make<DeleteAccountPage>(); }

}  // namespace quelvo
