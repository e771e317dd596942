/*
 * Drives the support page: it loads the ticket list, sends messages and replies, resolves tickets
 * and opens the email or Telegram fallback. Each ticket request notes the account and a fresh
 * token before it waits, and stores its result only if both still match afterwards. An account
 * change drops the tokens, drafts and results together, so answers still on their way find nothing
 * to write to. Successful sends, replies and resolves end in a new list load, which is also what
 * the timer and a return to the foreground trigger.
 */
#include "pages/support_page.h"

#include <glib.h>

#include <utility>

#include "foundation/cancellation.h"
#include "localization/ascii_trim.h"
#include "localization/translations.h"
#include "pages/support_page_state.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "utils/page_registry.h"
#include "widgets/focus.h"
#include "widgets/root_view.h"
#include "widgets/route.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr auto kSupportPageRefresh = std::chrono::seconds(30);
// The pause between the two list loads that follow a successful resolve.
constexpr auto kSupportResolveRecheck = std::chrono::seconds(2);
constexpr size_t kSupportMinMessage = 3;

// The characters of a trimmed text (code points), for the minimum length.
size_t supportPageLength(const std::string& text) {
  // Counts characters, not bytes: a text of two Cyrillic letters is 4 bytes long but has length 2,
  // which is below the minimum of 3.
  return static_cast<size_t>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

}  // namespace

// Remembers which account is in use now. The request scope exists only when signed in; signed out,
// the revision alone has to identify the moment.
SupportPageCapture SupportPageCapture::take() {
  SupportPageCapture c;
  c.revision = MyAPI::accountRevision().value();
  if (MyAPI::_accessToken()) c.scope = MyAPI::captureAccountRequestScope();
  return c;
}

// With a scope, the scope decides. Without one, the page must still be signed out at the same
// revision, so signing in makes a signed-out capture stale.
bool SupportPageCapture::current() const {
  if (scope) return scope->isCurrent();
  return !MyAPI::_accessToken() && MyAPI::accountRevision().value() == revision;
}

std::unique_ptr<StateBase> SupportPage::createState() const {
  return std::make_unique<SupportPageState>();
}

Widget MakeSupportPage(SupportSource source, std::string draft, SupportCategory category) {
  auto page = std::make_shared<SupportPage>();
  page->source = source;
  page->draft = std::move(draft);
  page->category = category;
  return page;
}

void installSupportPages(PageRegistry& pages) {
  pages.add<SupportPageArgs>(kSupportPageRoute, [](const SupportPageArgs& args) {
    return MakeSupportPage(supportSourceFromWire(args.source), args.prefilledText, args.category);
  });
}

// The capture is taken before the account listener is added, because the listener compares against
// it. The list is requested last, and only when signed in.
void SupportPageState::initState() {
  _message.setText(widget().draft);
  _category = widget().category;
  _pageAccountCurrent = SupportPageCapture::take();
  subscriptions_.push_back(MyAPI::accountRevision().addListener([this] { _accountChanged(); }));
  lifecycle_ = appLifecycle().addListener([this](LifecycleState s) { _lifecycleChanged(s); });
  // The alive check stands before _tick, which is a member call and needs the state to exist.
  timer_ = scheduler().periodic(kSupportPageRefresh, [this, alive = alive()] {
    if (alive) _tick();
  });
  AppActionEvents::send("support_opened", {{"source", supportSourceWire(widget().source)}});
  if (MyAPI::_accessToken()) spawn(_loadList(), "support list");
}

// Stops the listeners and the timer. Requests already waiting are not cancelled here; they end at
// their own alive and mounted checks.
void SupportPageState::dispose() {
  subscriptions_.clear();
  lifecycle_ = {};
  timer_.cancel();
}

// A page without a route counts as current, so only a route that is covered by another one holds
// back the refresh.
bool SupportPageState::_routeCurrent() const {
  if (!mounted()) return false;
  Route* route = routeOf(context());
  return route == nullptr || route->isCurrent();
}

void SupportPageState::_tick() {
  if (!_foreground || !_routeCurrent() || !MyAPI::_accessToken()) return;
  // The periodic load is started through the background wrapper, unlike loads the user causes. The
  // body may run later, hence the second alive check.
  spawn(ClientDiagnostics::background([this, alive = alive()]() -> Task<void> {
          if (!alive) return readyTask();
          return _loadList();
        }),
        "support list tick");
}

// The flag is updated even when the page is covered or signed out, since _tick reads it later.
// Only the immediate load depends on those conditions.
void SupportPageState::_lifecycleChanged(LifecycleState state) {
  if (!mounted()) return;
  _foreground = state == LifecycleState::resumed;
  if (_foreground && _routeCurrent() && MyAPI::_accessToken()) spawn(_loadList(), "support list");
}

void SupportPageState::_unfocus() {
  if (!mounted()) return;
  if (FocusNode* focused = context().root().focus().primary()) focused->unfocus();
}

// Returns at once while the capture is current, so other methods can call it freely before they
// start.
void SupportPageState::_accountChanged() {
  if (!mounted() || _pageAccountCurrent.current()) return;
  // Has to be renewed before the load at the end: _loadList calls this method again, and with the
  // old capture it would reset everything a second time.
  _pageAccountCurrent = SupportPageCapture::take();
  // Requests in flight compare their token when they return. With the tokens gone they no longer
  // clear the busy flags, which is why those are cleared here too.
  _loadToken.reset();
  _sendToken.reset();
  _replyToken.reset();
  _resolveTokens.clear();
  _message.setText("");
  _replyInput.setText("");
  _requestId.reset();
  _replyRequestId.reset();
  _sending = _replySending = _loading = _stale = false;
  _emptyError.reset();
  _lastSend.reset();
  _lastList.reset();
  _lastReply.reset();
  _resolveErrors.clear();
  _resolveStates.clear();
  _newReplies.clear();
  _openComposer.reset();
  setState();
  if (MyAPI::_accessToken()) spawn(_loadList(), "support list");
}

// The pointer leads into _lastList and is valid until that list is replaced, so it must not be
// kept across a wait.
const SupportTicket* SupportPageState::_shownTicket(const std::string& number) const {
  if (!_lastList) return nullptr;
  for (const auto& t : _lastList->tickets) {
    if (t.number == number) return &t;
  }
  return nullptr;
}

// Allows one load at a time. If the account check at the start has already begun a load, the
// _loading test ends this one.
Task<void> SupportPageState::_loadList() {
  _accountChanged();
  if (!mounted() || _loading || !MyAPI::_accessToken()) co_return;
  const Alive alive = this->alive();
  const SupportPageCapture capture = SupportPageCapture::take();
  const int64_t token = _token();
  _loadToken = token;
  _loading = true;
  _refresh();
  auto asked = SupportTickets::list();
  SupportListResult result = co_await asked;
  if (!alive || !mounted()) co_return;
  if (capture.current() && _loadToken == token) {
    // New replies are looked for only between two successful lists, so the first load marks
    // nothing. This has to happen before the old list is overwritten below.
    const bool shownSent = _lastList && _lastList->outcome == SupportOutcome::sent;
    const bool newSent = result.outcome == SupportOutcome::sent;
    if (newSent && shownSent) {
      for (const auto& t : result.tickets) {
        // Example: replies 11 and 12 were shown and the new list brings 11, 12 and 15, so the
        // ticket is marked at 15. A ticket absent from the old list has nothing seen, and any
        // reply marks it.
        const SupportTicket* before = _shownTicket(t.number);
        std::set<int64_t> seen;
        if (before != nullptr) {
          for (const auto& r : before->replies) seen.insert(r.id);
        }
        for (const auto& r : t.replies) {
          if (!seen.count(r.id)) {
            _newReplies.insert(t.number);
            break;
          }
        }
      }
    }
    // A failed refresh keeps the last good list on screen and flags it as stale. The failure
    // itself is stored only when there is no good list to keep.
    _stale = !newSent && shownSent;
    if (newSent || !shownSent) _lastList = std::move(result);
    if (newSent) {
      for (auto it = _resolveStates.begin(); it != _resolveStates.end();) {
        const SupportTicket* t = _shownTicket(it->first);
        // The applying mark goes once the list shows the ticket closed. A ticket that is still
        // open or absent from the list keeps it.
        if (it->second == SupportResolveState::applying && t != nullptr && !t->isOpen()) {
          it = _resolveStates.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  // Outside the account check on purpose of order: even if the result was discarded, the load that
  // still owns the token has to release the flag, or no further load could start.
  if (_loadToken == token) {
    _loading = false;
    _loadToken.reset();
  }
  _refresh();
}

Task<void> SupportPageState::_send() {
  if (!_pageAccountCurrent.current()) {
    _accountChanged();
    co_return;
  }
  if (_sending) co_return;
  const Alive alive = this->alive();
  const SupportPageCapture capture = SupportPageCapture::take();
  const std::string text = trimAscii(_message.text());
  // Too short after trimming: nothing is sent, and a fresh occurrence is recorded for the notice.
  if (supportPageLength(text) < kSupportMinMessage) {
    setState([&] { _emptyError = _occurrence(); });
    co_return;
  }
  _unfocus();
  // The id is cleared after a successful send, not after a failure, so pressing send again repeats
  // the request under the same id.
  if (!_requestId) _requestId = SupportTickets::newRequestId();
  const int64_t token = _token();
  setState([&] {
    _sending = true;
    _emptyError.reset();
    _sendToken = token;
  });
  // Copied before the wait, so the event describes what was sent even if the category is changed
  // meanwhile.
  const SupportCategory category = _category;
  const SupportSource source = widget().source;
  auto asked = SupportTickets::send(category, text, *_requestId, source);
  const SupportSendResult result = co_await asked;
  if (!alive || !mounted()) co_return;
  if (capture.current() && _sendToken == token) {
    AppActionEvents::Props props = {{"source", supportSourceWire(source)},
                                    {"category", supportCategoryName(category)},
                                    {"outcome", supportOutcomeName(result.outcome)}};
    if (result.outcome == SupportOutcome::sent) props["created"] = result.created;
    if (result.ticket) props["ticket"] = result.ticket->number;
    AppActionEvents::send("support_message_sent", std::move(props));
    _sending = false;
    _lastSend = result;
    // On any other outcome the text stays in the field for another try.
    if (result.outcome == SupportOutcome::sent) {
      _requestId.reset();
      _message.setText("");
      spawn(_loadList(), "support list");
    }
  }
  if (_sendToken == token) {
    _sending = false;
    _sendToken.reset();
  }
  _refresh();
}

// Pressing the open ticket's button closes its composer; pressing another moves the composer there
// with an empty field and no request id, since one field and one id serve all tickets.
void SupportPageState::_toggleReply(const std::string& number) {
  if (_shownTicket(number) == nullptr) return;
  setState([&] {
    if (_openComposer == number) {
      _openComposer.reset();
    } else {
      _openComposer = number;
      _replyInput.setText("");
      _replyRequestId.reset();
    }
    _lastReply.reset();
  });
}

// The number is taken by value because the coroutine outlives the call, and the caller's string
// may be gone after the wait.
Task<void> SupportPageState::_sendReply(std::string number) {
  if (!_pageAccountCurrent.current()) {
    _accountChanged();
    co_return;
  }
  if (_shownTicket(number) == nullptr) co_return;
  const Alive alive = this->alive();
  const SupportPageCapture capture = SupportPageCapture::take();
  const std::string text = trimAscii(_replyInput.text());
  // Unlike _send, a short reply is ignored without a notice.
  if (_replySending || supportPageLength(text) < kSupportMinMessage) co_return;
  const SupportOccurrence occurrence = _occurrence();
  _unfocus();
  if (!_replyRequestId) _replyRequestId = SupportTickets::newRequestId();
  const int64_t token = _token();
  setState([&] {
    _replySending = true;
    _replyToken = token;
  });
  auto asked = SupportTickets::reply(text, number, *_replyRequestId);
  const SupportSendResult result = co_await asked;
  if (!alive || !mounted()) co_return;
  if (capture.current() && _replyToken == token) {
    AppActionEvents::Props props = {{"source", supportSourceWire(widget().source)},
                                    {"action", "reply"},
                                    {"outcome", supportOutcomeName(result.outcome)},
                                    {"ticket", number}};
    if (result.outcome == SupportOutcome::sent) {
      // True when the answer names another ticket than the one replied to, for example a reply to
      // 12 that comes back with 15.
      props["new_ticket"] = result.ticket && result.ticket->number != number;
    }
    AppActionEvents::send("support_message_sent", std::move(props));
    _replySending = false;
    _lastReply = LastReply{number, result, occurrence};
    if (result.outcome == SupportOutcome::sent) {
      _replyRequestId.reset();
      _replyInput.setText("");
      _openComposer.reset();
      spawn(_loadList(), "support list");
    }
  }
  if (_replyToken == token) {
    _replySending = false;
    _replyToken.reset();
  }
  _refresh();
}

// Tokens and states are kept per ticket, so several tickets can be resolved side by side. A ticket
// already applying is skipped, while a busy or failed one can be tried again.
Task<void> SupportPageState::_resolve(std::string number) {
  if (!_pageAccountCurrent.current()) {
    _accountChanged();
    co_return;
  }
  const auto state = _resolveStates.find(number);
  if (_shownTicket(number) == nullptr ||
      (state != _resolveStates.end() && state->second == SupportResolveState::applying)) {
    co_return;
  }
  const Alive alive = this->alive();
  const SupportPageCapture capture = SupportPageCapture::take();
  const int64_t token = _token();
  _resolveTokens[number] = token;
  const SupportOccurrence occurrence = _occurrence();
  setState([&] { _resolveStates[number] = SupportResolveState::applying; });
  const SupportSource source = widget().source;
  auto asked = SupportTickets::resolve(number, source);
  const SupportResolveOutcome outcome = co_await asked;
  // Asked again after each wait below, because the page, the account or the token may have changed
  // in between.
  const auto owner = [&] {
    if (!alive || !mounted() || !capture.current()) return false;
    const auto it = _resolveTokens.find(number);
    return it != _resolveTokens.end() && it->second == token;
  };
  const auto applying = [&] {
    const auto it = _resolveStates.find(number);
    return it != _resolveStates.end() && it->second == SupportResolveState::applying;
  };
  if (owner()) {
    AppActionEvents::send("support_message_sent", {{"source", supportSourceWire(source)},
                                                   {"action", "resolve"},
                                                   {"outcome", supportResolveOutcomeName(outcome)},
                                                   {"ticket", number}});
    if (outcome != SupportResolveOutcome::resolved) {
      _resolveErrors[number] = occurrence;
      _resolveStates[number] = outcome == SupportResolveOutcome::busy ? SupportResolveState::busy
                                                                      : SupportResolveState::failed;
    } else {
      // The load removes the applying mark if the ticket now shows as closed. If the mark is still
      // there, the list is asked once more after the pause, and then the mark is dropped whatever
      // it says, so it cannot hang.
      auto loading = _loadList();
      co_await loading;
      if (owner() && applying()) {
        auto pause = sleep(kSupportResolveRecheck);
        co_await pause;
        if (owner()) {
          auto again = _loadList();
          co_await again;
        }
        if (owner() && applying()) _resolveStates.erase(number);
      }
    }
  }
  if (!alive || !mounted()) co_return;
  // Cleans up when the token is still this call's, even if the account check failed. A busy or
  // failed state survives, because only an applying one is erased.
  const auto it = _resolveTokens.find(number);
  if (it != _resolveTokens.end() && it->second == token) {
    _resolveTokens.erase(it);
    if (applying()) _resolveStates.erase(number);
  }
  _refresh();
}

// Subject and body are encoded separately, so that an ampersand or line break in the message can't
// end the body early.
std::string SupportPageState::_emailLink() const {
  const std::string text =
      SupportTickets::fallbackText(tr(supportCategoryLabelKey(_category)), _message.text());
  return "mailto:" + EndpointConfig::current().contacts.supportEmail +
         "?subject=" + encodeUriComponent(tr("support_title")) +
         "&body=" + encodeUriComponent(text);
}

std::string SupportPageState::_telegramLink() const {
  const std::string text =
      SupportTickets::fallbackText(tr(supportCategoryLabelKey(_category)), _message.text());
  return EndpointConfig::current().contacts.supportBot + "?text=" + encodeUriComponent(text);
}

Task<void> SupportPageState::_open(std::string link, std::string channel) {
  if (!_pageAccountCurrent.current()) {
    _accountChanged();
    co_return;
  }
  const Alive alive = this->alive();
  const SupportPageCapture capture = SupportPageCapture::take();
  Route* route = routeOf(context());
  // Held weakly so that waiting for the launch does not keep the route alive. A route that is
  // absent or gone does not count against the page in stillOurs; one that is covered does.
  const std::weak_ptr<Route> weakRoute =
      route != nullptr ? route->weak_from_this() : std::weak_ptr<Route>();
  Borrowed<SnackBarHostState> bars(nearestSnackBars(context()));
  // Gives each failure notice its own identity, so a second failure is not taken for the first.
  const int64_t serial = ++_serial;
  const auto stillOurs = [alive, capture, weakRoute, this] {
    if (!alive || !mounted() || !capture.current()) return false;
    const auto r = weakRoute.lock();
    return !r || r->isCurrent();
  };
  if (!stillOurs()) co_return;
  bool opened = false;
  try {
    auto launching = launchUrl(std::move(link), LaunchMode::externalApplication);
    opened = co_await launching;
  } catch (...) {
    // Cancellation is passed on instead of being reported as a failed launch; other exceptions are
    // treated like a launch that returned false.
    rethrowIfCancelled();
    opened = false;
  }
  if (!stillOurs()) co_return;
  if (opened) {
    AppActionEvents::send("support_fallback_opened",
                          {{"source", supportSourceWire(widget().source)}, {"channel", channel}});
    co_return;
  }
  // The host was borrowed before the wait and may be gone by now.
  if (!bars) co_return;
  showSnackError(*bars, Key("support-fallback-failed"),
                 {.reason = "support_fallback_failed",
                  .text = tr("unexpected_error"),
                  .stillCurrent = stillOurs,
                  .screen = std::string("SupportPage"),
                  .identity = std::to_string(serial)});
}

// Compares the answered ticket with the one replied to. A reply to 12 that returns 15 reads as a
// new ticket if one was created, otherwise as appended to 15 with the reply time in hours. With
// the same number, the text depends on whether the ticket was reopened.
std::string SupportPageState::_replyText(const std::string& repliedTo,
                                         const SupportSendResult& result) const {
  const std::string number = result.ticket ? result.ticket->number : std::string();
  if (number != repliedTo) {
    if (result.created) return tr("support_reply_sent_new", {{"number", number}});
    return tr("support_appended", {{"number", number}, {"hours", std::to_string(result.slaHours)}});
  }
  if (result.reopened) return tr("support_reply_reopened", {{"number", number}});
  return tr("support_reply_sent");
}

}  // namespace quelvo
