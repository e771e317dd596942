// The gift page's e-mail delivery: the box that tells the state of the backend's e-mail, the
// dialog that asks for the address and the time, and the two requests.

#include "features/gift/gift_api.h"
#include "features/gift/gift_error_text.h"
#include "features/gift/gift_links.h"
#include "features/gift/gift_local_time.h"
#include "features/gift/gift_ui.h"
#include "features/gift/screens/gift_ready_state.h"
#include "foundation/regex.h"
#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/controls.h"
#include "widgets/date_picker.h"
#include "widgets/dialog.h"
#include "widgets/navigator.h"
#include "widgets/text_field.h"

namespace quelvo {
namespace {

// Shows the state of a gift's e-mail delivery and lets the user schedule, resend or cancel it. The
// box picks its text and its single action from the delivery status. Scheduling opens a dialog
// that keeps its own edits and closes with a GiftDeliveryChoice; the page then sends the request
// and adopts the gift that comes back. An empty time in the dialog and in the choice means "now".
// The page's _busy flag takes the action away while a request is running.
constexpr TimeOfDay kGiftDeliveryDefaultTime{9, 0};

// ^[^@\s]+@[^@\s]+\.[^@\s]+$, where \s is any Unicode blank.
bool giftDeliveryAddressOk(std::string_view address) {
  static const auto* rule = new Result<Regex>([] {
    const std::string other = std::string("[^@") + kGiftBlankClass + "]+";
    return Regex::compile("^" + other + "@" + other + "\\." + other + "$");
  }());
  return rule->value().matches(address);
}

std::string giftDeliveryWhen(GiftTime time) {
  return formatDateTimeSkeleton(time, "yMMMdHm", Translations::language());
}

class GiftDeliveryDialogState;

// Carries the starting values only; edits live in the state object.
class GiftDeliveryDialog : public StatefulOf<GiftDeliveryDialog, GiftDeliveryDialogState> {
 public:
  std::string email;
  bool copyToMe = false;
  std::string typeName() const override { return "GiftDeliveryDialog"; }
};

class GiftDeliveryDialogState : public State<GiftDeliveryDialog> {
 public:
  // Copies the starting values once, so later rebuilds do not overwrite what the user has typed.
  // _at is left empty, which opens the dialog on "now".
  void initState() override {
    _email.setText(widget().email);
    _copyToMe = widget().copyToMe;
  }

  Widget build(BuildContext& context) override {
    const auto look = giftInputDecoration(tr("gift_field_recipient_email"));
    // Both chips take their selection from _at, so exactly one is selected at a time. Tapping
    // "now" clears the time, while tapping the date chip changes nothing until a day has been
    // picked.
    Widgets content{
        look.wrap(TextField(look.apply({.key = Key("gift-delivery-email"),
                                        .controller = &_email,
                                        .keyboard = KeyboardKind::email}))),
        Wrap({Chip({.key = Key("gift-delivery-now"),
                    .label = tr("gift_delivery_now"),
                    .selected = !_at,
                    .onSelected = [this] { setState([this] { _at.reset(); }); }}),
              Chip({.key = Key("gift-delivery-date"),
                    .label = _at ? giftDeliveryWhen(*_at) : tr("gift_delivery_pick_date"),
                    .selected = _at.has_value(),
                    .onSelected = [this] { spawn(_pick(), "gift delivery date"); }})},
             {.spacing = 8, .runSpacing = 8}),
        GiftCopyToMeTile(_copyToMe, [this](bool on) { setState([&] { _copyToMe = on; }); })};
    if (_error) {
      content.push_back(Text(*_error, {.key = Key("gift-delivery-error"),
                                       .style = {.size = 13.0, .color = gift_palette::error}}));
    }
    NavigatorState* nav = navigatorOf(context);
    return giftDialog(
        context, {.key = Key("gift-delivery-dialog"),
                  .title = tr("gift_delivery_dialog_title"),
                  .content = ConstrainedBox(
                      {.width = 380.0,
                       .child = Column(std::move(content),
                                       {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                        .mainAxisSize = MainAxisSize::min,
                                        .spacing = 12})}),
                  .actions = {giftDialogButton(Key("gift-delivery-cancel"), tr("cancel"),
                                               [nav] {
                                                 if (nav) nav->pop();
                                               }),
                              giftDialogButton(Key("gift-delivery-submit"),
                                               tr("gift_delivery_send"), [this] { _send(); })}});
  }

 private:
  // Checks the trimmed address and returns that same trimmed text. A bad address sets the error
  // and leaves the dialog open with its contents.
  void _send() {
    const std::string email = trimText(_email.text());
    if (!giftDeliveryAddressOk(email)) {
      setState([this] { _error = tr("gift_error_email_invalid"); });
      return;
    }
    NavigatorState* nav = navigatorOf(context());
    // The std::any must hold exactly a GiftDeliveryChoice, the type showDialog is asked for below.
    // The cancel button pops without a value, which the page treats as no choice.
    if (nav) nav->pop(std::any(GiftDeliveryChoice{_at, _copyToMe, email}));
  }

  // Asks for a day and then a time, and writes _at once, at the end, so an abandoned pick keeps
  // the earlier selection.
  Task<void> _pick() {
    const Alive alive = this->alive();
    const GiftTime now = scheduler().wallNow();
    const CivilDate today = giftLocalDay(now);
    // Reopens on the day already chosen, otherwise on tomorrow: on 31 January it proposes 1
    // February.
    const CivilDate initial = _at ? giftLocalDay(*_at) : today.addDays(1);
    // The range runs from today to the local day 24 * 365 = 8760 hours from now.
    auto picking =
        showDatePicker(context(), {.first = today,
                                   .last = giftLocalDay(now + std::chrono::hours(24 * 365)),
                                   .initial = initial});
    const std::optional<CivilDate> day = co_await picking;
    // Closing the day picker ends the whole pick; the dialog may also have gone away while the
    // picker was open.
    if (!day || !alive || !mounted()) co_return;
    auto timing = showTimePicker(context(), {.initial = kGiftDeliveryDefaultTime});
    const std::optional<TimeOfDay> time = co_await timing;
    if (!alive || !mounted()) co_return;
    // Closing the time picker does not cancel: the chosen day is kept with the default time, so 5
    // March becomes 5 March at 9:00 local time.
    setState([&] { _at = giftLocalMoment(*day, time.value_or(kGiftDeliveryDefaultTime)); });
  }

  TextEditingController _email;
  bool _copyToMe = false;
  // Empty means send now.
  std::optional<GiftTime> _at;
  std::optional<std::string> _error;
};

}  // namespace

Task<std::optional<GiftDeliveryChoice>> showGiftDeliveryDialog(BuildContext& context,
                                                               std::string email, bool copyToMe) {
  DialogOptions o;
  o.name = "gift-delivery-dialog";
  // The captured address is copied into each new widget and not moved out, because the builder may
  // run again and must find it intact.
  o.builder = [email = std::move(email), copyToMe](BuildContext&) -> Widget {
    auto dialog = std::make_shared<GiftDeliveryDialog>();
    dialog->email = email;
    dialog->copyToMe = copyToMe;
    return dialog;
  };
  return showDialog<GiftDeliveryChoice>(context, std::move(o));
}

// Chooses the line and the button by status. With no delivery, or with a status not handled here,
// the defaults stay: the "none" line and a send button.
Widget GiftReadyPageState::_deliveryBox() {
  const std::optional<GiftDelivery>& d = _gift.delivery;
  const std::string status = d ? d->status : std::string();
  std::string line = tr("gift_delivery_line_none");
  const char* button = "gift_delivery_send";
  bool cancels = false;
  if (d && status == "scheduled") {
    // A scheduled delivery without a time gets the "soon" wording instead of a date.
    line = d->sendAt ? tr("gift_delivery_line_scheduled",
                          {{"email", d->email}, {"date", giftDeliveryWhen(*d->sendAt)}})
                     : tr("gift_delivery_line_soon", {{"email", d->email}});
    button = "gift_delivery_cancel";
    cancels = true;
  } else if (d && status == "sent") {
    // If the sending time is missing, the date placeholder is filled with an empty string.
    line = tr(
        "gift_delivery_line_sent",
        {{"email", d->email},
         {"date", d->sentAt ? formatDateTimeSkeleton(*d->sentAt, "yMMMd", Translations::language())
                            : std::string()}});
    button = "gift_delivery_resend";
  } else if (d && status == "failed") {
    line = tr("gift_delivery_line_failed", {{"email", d->email}});
    button = "gift_delivery_resend";
  }
  std::function<void()> action;
  // While busy, action stays empty and the button has no callback, which prevents a second request
  // from being started here.
  if (!_busy) {
    if (cancels) {
      action = [this] { spawn(_cancelDelivery(), "gift delivery cancel"); };
    } else {
      action = [this] { spawn(_scheduleDelivery(), "gift delivery"); };
    }
  }
  return GiftSection(
      {.key = Key("gift-ready-delivery"),
       .child = Row({Icon(Icons::email, {.size = 22.0, .color = gift_palette::muted}),
                     Expanded(Text(line, {.key = Key("gift-ready-delivery-line"),
                                          .style = {.size = 14.0, .color = Colors::white}})),
                     TextButton({.key = Key("gift-ready-delivery-button"),
                                 .label = tr(button),
                                 .onPressed = action,
                                 .foreground = gift_palette::dialogAccent})},
                    {.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 12})});
}

// Opens the dialog with the earlier address and copy flag, then sends the choice. After each await
// the page is checked again, because it can be closed during the dialog or the request.
Task<void> GiftReadyPageState::_scheduleDelivery() {
  const Alive alive = this->alive();
  const std::optional<GiftDelivery>& d = _gift.delivery;
  auto asking =
      showGiftDeliveryDialog(context(), d ? d->email : std::string(), d ? d->copyToMe : false);
  const std::optional<GiftDeliveryChoice> choice = co_await asking;
  if (!choice || !alive || !mounted()) co_return;
  // Read once, so the request and the event below name the same gift even if _gift is replaced
  // meanwhile.
  const int64_t id = _gift.id;
  setState([this] { _busy = true; });
  auto sending =
      GiftApi::scheduleDelivery(id, choice->copyToMe, choice->email, _gift.lang, choice->at);
  const auto answer = co_await sending;
  if (!alive || !mounted()) co_return;
  // Reported after the answer and whatever its result, so it counts submissions and not successes.
  // "scheduled" is false for "now".
  AppActionEvents::send("gift_email_schedule_submitted",
                        {{"gift_id", id}, {"scheduled", choice->at.has_value()}});
  // Cleared before the outcome is looked at, so the button works again after a failure too.
  setState([this] { _busy = false; });
  if (answer.isSuccess() && answer.value()) {
    // The returned gift replaces the shown one, and the box then draws its line from the new
    // delivery status.
    _adopt(*answer.value());
    _say(tr("gift_delivery_saved"));
  } else {
    _say(giftErrorTextOf(answer));
  }
}

Task<void> GiftReadyPageState::_cancelDelivery() {
  // The id is captured by value when the request is built, so a later change of _gift cannot
  // redirect the cancellation.
  auto cancelling =
      _giftRequest([id = _gift.id] { return GiftApi::cancelDelivery(id); }, std::nullopt);
  co_await cancelling;
}

}  // namespace quelvo
