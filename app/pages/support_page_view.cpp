// The support page's view: the sign-in box or the new-message form, its outcome and the ticket
// list, then the two fallback channels; the whole body scrolls and a pull loads the list.
#include <ctime>
#include <utility>

#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "pages/support_page_state.h"
#include "services/my_api/my_api.h"
#include "utils/clock_text.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/semantics.h"
#include "widgets/snack_bar.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

constexpr Color kSupportGreen = Color::argb(0xFF6FD3A5);
constexpr Color kSupportAmber = Color::argb(0xFFF2B866);
// Caps the body column: a wide window gets a column of 560 at the top centre, and a narrower one
// uses the width it has.
constexpr double kSupportMaxWidth = 560;

// The common frame of the form, the outcomes and the ticket cards. Children stretch to the box's
// width, while the column takes just the height they need, as it stands inside a scrolling page.
Widget supportBox(Widgets children, Color color = app_colors::boxTint, Key key = {}) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = color, .radius = BorderRadius::circular(14)},
       .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 10})});
}

// Text is not selectable unless asked for; the message bodies in a ticket's thread ask for it, so
// they can be copied.
Widget supportText(std::string text, Color color = Colors::white, double size = 14,
                   bool bold = false, bool selectable = false) {
  return Text(std::move(text),
              {.style = {.size = size,
                         .weight = bold ? FontWeight::semiBold : FontWeight::regular,
                         .color = color},
               .selectable = selectable});
}

std::string supportTimeText(SupportTime at) { return localClockText(at, "%d.%m.%Y %H:%M"); }

struct SupportStatusLook {
  const char* key;
  Color color;
};

// Overdue changes the look just while the ticket waits for support: a waiting ticket with the flag
// turns amber, but an answered one with the same flag keeps the answered look. The caller
// translates the key.
SupportStatusLook supportStatusLook(const SupportTicket& t) {
  switch (t.status()) {
    case SupportTicketStatus::waitingSupport:
      return t.overdue ? SupportStatusLook{"support_status_overdue", kSupportAmber}
                       : SupportStatusLook{"support_status_waiting", Color::argb(0xFF789BDD)};
    case SupportTicketStatus::answered:
      return {"support_status_answered", Color::argb(0xFFB79CFF)};
    case SupportTicketStatus::resolved:
      return {"support_status_resolved", kSupportGreen};
    case SupportTicketStatus::closed:
      return {"support_status_closed", Color::argb(0xFF9AB0D6)};
  }
  // Reached if status() holds a value outside the cases above. The switch has no default, so
  // without this return the function could end without a result.
  return {"support_status_closed", app_colors::noticeMuted};
}

}  // namespace

// Shows a failure as red text and wraps it so that its appearance is reported. key picks the words
// shown and reason the name reported, so a busy and a failed resolve read differently but report
// alike. A non-empty text replaces the translation of key.
Widget SupportPageState::_inlineError(const std::string& key, const std::string& reason,
                                      const SupportOccurrence& occurrence, std::string text) {
  const Alive alive = this->alive();
  const SupportPageCapture current = occurrence.current;
  return NoticeImpression(
      {.reason = reason,
       .severity = "error",
       .presentation = "inline",
       .screen = std::string("SupportPage"),
       .identity = std::to_string(occurrence.serial),
       .stillCurrent = [alive, current]() -> std::optional<bool> {
         // Works on copies of the alive flag and the capture, not on this, so it can be asked
         // after the state is gone. It answers false once the page is disposed or the account is
         // no longer the one that met the failure.
         return alive && current.current();
       },
       .child = supportText(text.empty() ? tr(key) : std::move(text), app_colors::errorText)});
}

Widget SupportPageState::_fallbackRow() {
  const Alive alive = this->alive();
  return Row({Expanded(OutlinedButton({.key = Key("support-telegram"),
                                       .label = tr("support_telegram"),
                                       .onPressed =
                                           [this, alive] {
                                             if (alive) {
                                               // The link is built on the press and not when the
                                               // row is drawn, so it is made from the page's state
                                               // as it stands at that moment.
                                               spawn(_open(_telegramLink(), "telegram"),
                                                     "support telegram");
                                             }
                                           },
                                       .tooltip = tr("support_telegram")})),
              Expanded(OutlinedButton({.key = Key("support-email"),
                                       .label = tr("support_email"),
                                       .onPressed =
                                           [this, alive] {
                                             if (alive) {
                                               spawn(_open(_emailLink(), "email"), "support email");
                                             }
                                           },
                                       .tooltip = tr("support_email")}))},
             {.spacing = 10});
}

Widget SupportPageState::_form() {
  const Alive alive = this->alive();
  Widgets chips;
  for (auto c : {SupportCategory::connection, SupportCategory::billing, SupportCategory::account,
                 SupportCategory::other}) {
    // An empty callback while _sending is set turns the chips off, so the category cannot be
    // changed here under a message already on its way. The text field is disabled for the same
    // time.
    chips.push_back(Chip({.key = Key(std::string("support-category-") + supportCategoryName(c)),
                          .label = tr(supportCategoryLabelKey(c)),
                          .selected = _category == c,
                          .onSelected = _sending ? std::function<void()>() : [this, alive, c] {
                            if (alive) setState([&] { _category = c; });
                          }}));
  }
  Widgets form{supportText(tr("support_new_title"), Colors::white, 17, true),
               supportText(tr("support_new_hint"), app_colors::noticeMuted),
               Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8}),
               TextField({.key = Key("support-message"),
                          .controller = &_message,
                          .hint = tr("support_message_placeholder"),
                          .maxLength = 4000,
                          .showCounter = true,
                          .minLines = 4,
                          .maxLines = 8,
                          .enabled = !_sending,
                          .onChanged = [this, alive](const std::string&) {
                            // Typing clears the empty-message error. Testing _emptyError first
                            // spares a rebuild on every keystroke when there is no error to
                            // remove.
                            if (alive && _emptyError) setState([&] { _emptyError.reset(); });
                          }})};
  // Points out an open ticket before another one is started. A list that did not load gives no
  // hint, and the break stops at the first match: for a closed ticket followed by two open ones,
  // the second in the list is named and the third is not.
  if (_lastList && _lastList->outcome == SupportOutcome::sent) {
    for (const auto& t : _lastList->tickets) {
      if (!t.isOpen()) continue;
      form.push_back(supportText(tr("support_new_open_hint", {{"number", t.number}}),
                                 app_colors::noticeMuted));
      break;
    }
  }
  if (_emptyError) {
    form.push_back(_inlineError("support_message_empty", "support_message_empty", *_emptyError));
  }
  // The button gives way to a text while sending, so a second press cannot start another _send
  // from this form.
  if (_sending) {
    form.push_back(Center(supportText(tr("support_sending"), app_colors::noticeMuted)));
  } else {
    form.push_back(Center(PrimaryTextButton(
        {.key = Key("support-send"), .text = tr("support_send"), .onPressed = [this, alive] {
           if (alive) spawn(_send(), "support send");
         }})));
  }
  return supportBox(std::move(form));
}

Widget SupportPageState::_outcome() {
  if (!_lastSend) return Widget();
  const SupportSendResult& r = *_lastSend;
  // A result can come without a ticket; the number is then an empty string, as an empty optional
  // must not be read through.
  const std::string number = r.ticket ? r.ticket->number : std::string();
  const TrNamedArgs args{
      {"number", number}, {"hours", std::to_string(r.slaHours)}, {"email", r.email}};
  const Color green = kSupportGreen.withAlpha(0.16);
  switch (r.outcome) {
    case SupportOutcome::sent: {
      // created decides first: a message added to an existing ticket gets support_appended
      // whatever the e-mail is. For a new ticket, an empty e-mail gives support_sent and a filled
      // one support_sent_email.
      const char* key = !r.created ? "support_appended"
                                   : (r.email.empty() ? "support_sent" : "support_sent_email");
      return supportBox({supportText(tr(key, args))}, green, Key("support-outcome"));
    }
    case SupportOutcome::unavailable:
      // Its own group: the same two channels also stand at the end of the page.
      return Semantics(
          {.role = SemanticsRole::group,
           .label = tr("support_unavailable"),
           .child = supportBox({supportText(tr("support_unavailable")), _fallbackRow()},
                               kSupportAmber.withAlpha(0.18), Key("support-outcome-unavailable"))});
    // A refused send is told in the box alone: it reports no impression.
    case SupportOutcome::rateLimited:
      return supportBox({supportText(tr("support_rate_limited"), app_colors::errorText)},
                        app_colors::boxTint, Key("support-outcome"));
    case SupportOutcome::failed:
      return supportBox({supportText(tr("support_failed"), app_colors::errorText)},
                        app_colors::boxTint, Key("support-outcome"));
  }
  // Reached just for a value outside the cases above, and draws nothing.
  return Widget();
}

// Builds a card from top to bottom: heading, notes, thread, resolve state, last reply, composer
// and buttons. The ticket supplies the content, while the page's own fields, matched by number,
// supply what is in progress. number is copied because the button callbacks run after this call,
// when the reference t may no longer be valid.
Widget SupportPageState::_ticketCard(const SupportTicket& t) {
  const Alive alive = this->alive();
  const std::string number = t.number;
  const SupportStatusLook look = supportStatusLook(t);
  std::string head = t.number;
  // A category name that is not recognised leaves the bare ticket number as the heading; a
  // recognised one adds its translated label.
  if (supportCategoryFromName(t.category)) {
    head += " · " + tr(supportCategoryLabelKey(*supportCategoryFromName(t.category)));
  }
  Widgets card{Row({Expanded(supportText(head, Colors::white, 15, true)),
                    supportText(tr(look.key), look.color, 13, true)})};
  if (_newReplies.count(t.number)) {
    card.push_back(supportText(tr("support_new_reply"), kSupportGreen, 13, true));
  }
  if (t.createdAt)
    card.push_back(supportText(supportTimeText(*t.createdAt), app_colors::noticeMuted, 12));
  if (!t.previousNumber.empty()) {
    card.push_back(supportText(tr("support_continues", {{"number", t.previousNumber}}),
                               app_colors::noticeMuted, 12));
  }
  // Trimmed before the test, so a subject made of blanks adds no empty line to the card.
  if (!trimAscii(t.subject).empty()) {
    card.push_back(supportText(trimAscii(t.subject), Colors::white, 14, true));
  }
  // Entries keep the order thread() gives them. Time, text and attachment are separate extras, so
  // an entry with just an attachment still gets its sender line, followed by the attachment note.
  for (const auto& e : t.thread()) {
    std::string line = tr(e.fromSupport ? "support_reply_from" : "support_message_from_you");
    if (e.createdAt) line += " · " + supportTimeText(*e.createdAt);
    card.push_back(
        supportText(line, e.fromSupport ? kSupportGreen : app_colors::noticeMuted, 12, true));
    if (!e.text.empty()) card.push_back(supportText(e.text, Colors::white, 14, false, true));
    if (e.hasAttachment)
      card.push_back(supportText(tr("support_reply_attachment"), app_colors::noticeMuted, 12));
  }
  const SupportTicketStatus status = t.status();
  // Asks for isOpen and canResolve as the resolve button below does, so this hint does not appear
  // on a card without that button.
  if (status == SupportTicketStatus::answered && t.isOpen() && t.canResolve) {
    card.push_back(supportText(tr("support_answered_hint"), app_colors::noticeMuted, 13));
  } else if (status == SupportTicketStatus::resolved) {
    card.push_back(supportText(
        tr(t.resolvedByCustomer ? "support_resolved_by_you" : "support_resolved_by_support"),
        app_colors::noticeMuted, 13));
  }
  // Uses find() because operator[] would insert a missing entry with the enum's zero value, which
  // is applying, and the card would then show a resolve that was not started.
  const auto resolveState = _resolveStates.find(number);
  const bool applying =
      resolveState != _resolveStates.end() && resolveState->second == SupportResolveState::applying;
  // A state left over for a ticket that is no longer open is not drawn. On an open ticket,
  // applying shows the spinner, while busy and failed show an error line, provided _resolveErrors
  // has an occurrence under the same number.
  if (t.isOpen() && resolveState != _resolveStates.end()) {
    if (applying) {
      card.push_back(Row({Spinner({.size = 16}),
                          supportText(tr("support_resolve_applying"), app_colors::noticeMuted, 13)},
                         {.key = Key("support-resolving-" + number), .spacing = 8}));
    } else if (_resolveErrors.count(number)) {
      const bool busy = resolveState->second == SupportResolveState::busy;
      card.push_back(_inlineError(busy ? "support_resolve_busy" : "support_resolve_failed",
                                  "support_resolve_failed", _resolveErrors.at(number)));
    }
  }
  // The page keeps one last reply, so its outcome stands on the card that was replied to and not
  // on the others. A success is plain text; a failure goes through _inlineError with the
  // occurrence stored beside it, so it is reported as well.
  if (_lastReply && _lastReply->number == number) {
    const auto& r = _lastReply->result;
    if (r.outcome == SupportOutcome::sent) {
      card.push_back(supportText(_replyText(number, r), kSupportGreen, 13));
    } else {
      card.push_back(_inlineError(
          r.outcome == SupportOutcome::rateLimited ? "support_rate_limited" : "support_failed",
          "support_reply_failed", _lastReply->occurrence));
    }
  }
  // An empty _openComposer equals no number, so with no composer open this is false for every card
  // and each offers its button to open one.
  const bool composing = _openComposer == number;
  if (composing) {
    card.push_back(TextField(
        {.key = Key("support-reply-" + number),
         .controller = &_replyInput,
         .hint = tr(t.isOpen() ? "support_reply_placeholder" : "support_reply_placeholder_closed"),
         .maxLength = 4000,
         .showCounter = true,
         .minLines = 2,
         .maxLines = 6,
         .enabled = !_replySending}));
  }
  Widgets buttons;
  if (composing) {
    const std::string label = tr(_replySending ? "support_sending" : "support_send");
    // The label changes to the sending text and the callback is empty while a reply is on its way,
    // so a second press does not start another _sendReply.
    buttons.push_back(FilledButton(
        {.key = Key("support-reply-send-" + number),
         .label = label,
         .onPressed = _replySending ? std::function<void()>()
                                    : [this, alive, number] {
                                        if (alive) spawn(_sendReply(number), "support reply");
                                      },
         .tooltip = label}));
  } else {
    // A ticket that is not open keeps a reply button too; just its label and the field's
    // placeholder differ.
    const std::string label = tr(t.isOpen() ? "support_reply_open" : "support_reply_again");
    buttons.push_back(TextButton({.key = Key("support-reply-open-" + number),
                                  .label = label,
                                  .onPressed =
                                      [this, alive, number] {
                                        if (alive) _toggleReply(number);
                                      },
                                  .tooltip = label}));
  }
  // The status plays no part here, so a ticket still waiting for support can be resolved as well
  // if it is open and canResolve is set. Just applying disables the button: after a busy or failed
  // attempt it can be pressed again.
  if (t.isOpen() && t.canResolve) {
    buttons.push_back(OutlinedButton({.key = Key("support-resolve-" + number),
                                      .label = tr("support_resolve"),
                                      .onPressed = applying ? std::function<void()>()
                                                            : [this, alive, number] {
                                                                if (alive) {
                                                                  spawn(_resolve(number),
                                                                        "support resolve");
                                                                }
                                                              },
                                      .tooltip = tr("support_resolve")}));
  }
  card.push_back(
      Row(std::move(buttons), {.mainAxisAlignment = MainAxisAlignment::end, .spacing = 8}));
  // One group per ticket: its reply and resolve buttons read apart from the form's and the
  // other tickets' buttons of the same names.
  return Semantics(
      {.role = SemanticsRole::group,
       .label = number,
       .child = supportBox(std::move(card), app_colors::boxTint, Key("support-ticket-" + number))});
}

Widget SupportPageState::_tickets() {
  const Alive alive = this->alive();
  Widgets column{Row(
      {Expanded(supportText(tr("support_my_tickets"), Colors::white, 17, true)),
       IconButton({.key = Key("support-refresh"),
                   .icon = Icons::refresh,
                   .onPressed = _loading ? std::function<void()>()
                                         : [this, alive] {
                                             if (alive) spawn(_loadList(), "support list");
                                           },
                   .tooltip = tr("support_refresh")})})};
  // Stands above the list and does not replace it, so tickets from an earlier load can stay
  // readable below the failure text.
  if (_stale) column.push_back(supportText(tr("support_tickets_failed"), app_colors::errorText));
  // The branches below exclude each other, and their order matters. The large spinner is for a
  // load with no list yet; with two tickets already listed, a reload keeps both cards and just
  // disables the refresh button. A failed list offers a retry, and the text for no tickets comes
  // last.
  if (_loading && !_lastList) {
    column.push_back(Center(Spinner({.size = 24})));
  } else if (_lastList && _lastList->outcome == SupportOutcome::failed) {
    column.push_back(supportText(tr("support_tickets_failed"), app_colors::errorText));
    column.push_back(Align({.alignment = Alignment::centerLeft(),
                            .child = TextButton({.key = Key("support-retry"),
                                                 .label = tr("retry"),
                                                 .onPressed =
                                                     [this, alive] {
                                                       if (alive)
                                                         spawn(_loadList(), "support list");
                                                     },
                                                 .tooltip = tr("retry")})}));
  } else if (_lastList && _lastList->outcome == SupportOutcome::sent &&
             !_lastList->tickets.empty()) {
    for (const auto& t : _lastList->tickets) column.push_back(_ticketCard(t));
  } else if (!_loading || _lastList) {
    column.push_back(supportText(tr("support_no_tickets"), app_colors::noticeMuted));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 12});
}

// Checks whose page this is before anything else, then puts together the signed-in or signed-out
// body. The fields hold one account's messages and tickets, so they must not be drawn once
// _pageAccountCurrent has lapsed.
Widget SupportPageState::build(BuildContext& context) {
  BuildContext* at = &context;
  Widget bar = BackTitleBar(*at, tr("support_title"), Key("support-back"));
  if (!_pageAccountCurrent.current()) {
    // build can run again before the callback does; the flag keeps it to one queued check. The
    // call waits until after the frame so that the page's state is not changed in the middle of a
    // build.
    if (!accountCheckQueued_) {
      accountCheckQueued_ = true;
      addPostFrameCallback([this, alive = alive()] {
        // The page can be disposed between the build and the end of the frame, so the members are
        // touched only after this test.
        if (!alive) return;
        // Cleared before the call, so a later build that finds the account changed again can queue
        // a new check.
        accountCheckQueued_ = false;
        _accountChanged();
      });
    }
    return PrimaryBackground(Column({bar}), BgType::simple, Key("support-page"));
  }
  Widgets body;
  // Without a token the form, outcome and tickets are left out. The two other channels are added
  // after this choice, so they are offered in both cases.
  if (!MyAPI::_accessToken()) {
    body.push_back(supportBox({supportText(tr("support_sign_in"))}, app_colors::boxTint,
                              Key("support-sign-in")));
  } else {
    body.push_back(_form());
    // The column puts spacing between its children, so an outcome is added just when there is one;
    // an empty widget could leave a double gap.
    if (_lastSend) body.push_back(_outcome());
    body.push_back(_tickets());
  }
  body.push_back(supportText(tr("support_other_channels"), Colors::white, 17, true));
  body.push_back(_fallbackRow());
  const Alive alive = this->alive();
  Widget scroll = RefreshIndicator(
      {.onRefresh = [this, alive]() -> Task<void> {
         // The indicator expects a task in either case: a finished one if the page is gone,
         // otherwise the load itself.
         if (!alive) return readyTask();
         return _loadList();
       },
       .child = ScrollView(
           {.key = Key("support-scroll"),
            .padding = EdgeInsets::symmetric(16, 20),
            .child = Align({.alignment = Alignment::topCenter(),
                            .child = ConstrainedBox(
                                {.maxWidth = kSupportMaxWidth,
                                 .child = Column(std::move(body),
                                                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 16})})})})});
  return PrimaryBackground(
      SnackBarHost(
          Column({bar, Expanded(scroll)}, {.crossAxisAlignment = CrossAxisAlignment::stretch})),
      BgType::simple, Key("support-page"));
}

}  // namespace quelvo
