/*
 * Sends messages, pages through history, confirms or cancels proposed actions and clears the
 * conversation, as coroutines over one shared model. Such an operation gives way when another is
 * busy, captures an Owner, calls _begin and waits on the backend through _request. It changes the
 * conversation after a wait only while the Owner still holds, and ends in _finish. reset()
 * advances the generation, which makes operations already under way fall silent. A message not yet
 * answered stays in pendingRequest, so the next send repeats it instead of building a new one.
 */
#include "features/oskel/oskel_controller.h"

#include <algorithm>

#include "features/oskel/oskel_checkout_facts.h"
#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/scrub.h"
#include "localization/ascii_trim.h"
#include "services/assistant_draft.h"
#include "services/my_api/assistant_api.h"
#include "services/my_api/state_error.h"
#include "services/my_api/uri_component.h"
#include "services/telemetry/app_action_events.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

// Announced as "client_actions" in each newly built body. The size is written out, so it must
// follow the list: a name removed without lowering the 8 would leave a null pointer for _buildBody
// to turn into a JSON string.
constexpr std::array<const char*, 8> kOskelClientActions = {
    "routes_configure",      "app_set_protocol",        "order_store_purchase",
    "checkout_all_methods",  "screen_support_ticket",   "screen_best_location",
    "screen_location_split", "screen_restore_purchases"};

// Only an OskelRequestFailure can say that the backend ran nothing. Any other exception counts as
// possibly executed, so callers keep what they need to repeat the request.
bool oskelRejectedBeforeExecution(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OskelRequestFailure& failure) {
    return failure.rejectedBeforeExecution();
  } catch (...) {
    return false;
  }
}

// Exceptions of another type, such as the "oskel_sign_in" format error of a lost owner, are not
// worth a repeat.
bool oskelRetryable(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OskelRequestFailure& failure) {
    return failure.retryable;
  } catch (...) {
    return false;
  }
}

}  // namespace

// A format error's text serves as the key only when it starts with "oskel_": "oskel_sign_in" is
// passed on, while other text and foreign exceptions end as "oskel_unavailable".
std::string oskelErrorKey(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const OskelRequestFailure& failure) {
    return failure.messageKey();
  } catch (const OskelFormatError& failure) {
    const std::string message = failure.what();
    if (message.starts_with("oskel_")) return message;
  } catch (...) {
  }
  return "oskel_unavailable";
}

OskelController::OskelController(OskelCheckoutReader readCheckoutContext)
    : _readCheckoutContext(std::move(readCheckoutContext)) {}

// The order matters: once alive is false the controller pointer may dangle, and the short circuit
// keeps it from being read.
bool OskelController::Owner::holds() const {
  return alive && controller->_generation == generation && scope.isCurrent();
}

OskelController::Owner OskelController::_capture() const {
  return Owner{alive(), this, _generation, MyAPI::captureAccountRequestScope(),
               MyAPI::accountRevision().value()};
}

// The serial rises even when the key equals the last one, so a repeated error can be told from the
// old. Listeners are not told here; the _finish that follows in the calling operation does that.
void OskelController::_record(const Owner& owner, const std::string& key) {
  if (!owner.holds()) return;
  errorRevision = owner.revision;
  errorKey = key;
  ++errorSerial;
}

void OskelController::_begin() {
  busy = true;
  errorKey.reset();
  errorRevision.reset();
  notifyListeners();
}

// Tests the lifetime and the generation but not the scope: after an account change without a
// reset, busy still has to be cleared or later operations would be refused. After a reset the flag
// may already belong to a newer operation, so it is left alone.
void OskelController::_finish(const Owner& owner) {
  if (!owner.alive || _generation != owner.generation) return;
  busy = false;
  notifyListeners();
}

void OskelController::toggle() {
  isOpen = !isOpen;
  if (isOpen) unreadReplies = 0;
  notifyListeners();
}

void OskelController::openWithDraft(std::string text) {
  // A blank text changes nothing: the panel stays as it is and an earlier draft is kept.
  if (trimAscii(text).empty()) return;
  AppActionEvents::send("oskel_opened", {{"via", "draft"}});
  // Drafts carry daemon and backend texts: no token may reach the chat.
  _draft = scrubText(text);
  isOpen = true;
  unreadReplies = 0;
  notifyListeners();
}

std::optional<std::string> OskelController::takeDraft() {
  auto draft = std::move(_draft);
  // A moved-from optional still counts as holding a value, so without this reset the next call
  // would hand out an emptied draft.
  _draft.reset();
  return draft;
}

// Needs no owner, unlike _record: it stamps the error with the account revision of this moment and
// tells the listeners at once.
void OskelController::showError(std::string key) {
  errorRevision = MyAPI::accountRevision().value();
  errorKey = std::move(key);
  ++errorSerial;
  notifyListeners();
}

// The owner is tested before the request and again after the wait. A lost owner yields
// "oskel_sign_in" in place of the reply, so callers are not handed data that belongs to a former
// account.
Task<nlohmann::json> OskelController::_request(Owner owner, std::string path, std::string method,
                                               std::optional<nlohmann::ordered_json> data) {
  if (!owner.holds()) throw OskelFormatError("oskel_sign_in");
  AssistantRequestArgs args;
  args.method = std::move(method);
  args.data = std::move(data);
  args.accountScope = owner.scope;
  args.isCurrent = [owner]() -> std::optional<bool> { return owner.holds(); };
  auto call = AssistantApi::assistantRequest(std::move(path), std::move(args));
  nlohmann::json reply;
  std::exception_ptr error;
  try {
    reply = co_await call;
  } catch (...) {
    // Kept instead of thrown on at once, so that the owner test below takes precedence over the
    // request's own failure.
    error = std::current_exception();
  }
  if (!owner.holds()) throw OskelFormatError("oskel_sign_in");
  if (error) std::rethrow_exception(error);
  co_return reply;
}

// Posts up to four times: failures at repeats 0, 1 and 2 are followed by waits of 1, 2 and 4
// seconds, and a failure at repeats 3 is thrown on. The body is the same each time, its request_id
// included.
Task<nlohmann::json> OskelController::_postMessage(Owner owner, nlohmann::ordered_json body) {
  for (size_t repeats = 0;; ++repeats) {
    std::exception_ptr error;
    auto post = _request(owner, "messages", "POST", body);
    try {
      co_return co_await post;
    } catch (...) {
      // Carried out of the handler because co_await is not allowed inside a catch block, and the
      // pause below needs it.
      error = std::current_exception();
    }
    if (!oskelRetryable(error) || repeats >= kOskelPostRetryWaits.size() || !owner.holds()) {
      std::rethrow_exception(error);
    }
    auto pause = sleep(std::chrono::duration_cast<Duration>(kOskelPostRetryWaits[repeats]));
    co_await pause;
    if (!owner.holds()) throw OskelFormatError("oskel_sign_in");
  }
}

Task<nlohmann::ordered_json> OskelController::_buildBody(Owner owner, std::string trimmed,
                                                         std::string locale, std::string screen,
                                                         OskelClientStateProvider clientState) {
  // Started before the client state is asked for and awaited after it, so the two waits can
  // overlap instead of adding up.
  auto checkout =
      resolveCheckout(owner.scope, [owner]() -> std::optional<bool> { return owner.holds(); });
  std::optional<nlohmann::ordered_json> state;
  if (clientState) {
    try {
      auto reading = clientState();
      state = co_await reading;
    } catch (const std::exception& e) {
      // The tunnel's state is optional: the message still goes out, without "client_state".
      Logger("Oskel").warn("client state not read: {}", e.what());
    }
  }
  const auto context = co_await checkout;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["request_id"] = oskelRequestId();
  body["message"] = trimmed;
  body["locale"] = locale;
  body["client_platform"] = std::string(kClientPlatform);
  body["client_actions"] = nlohmann::ordered_json::array();
  for (const char* name : kOskelClientActions) body["client_actions"].push_back(name);
  body["screen"] = screen;
  if (state) body["client_state"] = *state;
  // An empty _checkoutFieldsAccepted differs from false, so the fields are sent while the
  // backend's stand is unknown and left out only after it took a request without them.
  if (context && _checkoutFieldsAccepted != std::optional<bool>(false)) {
    const nlohmann::ordered_json fields = context->requestFields();
    for (const auto& [key, value] : fields.items()) body[key] = value;
  }
  co_return body;
}

Task<bool> OskelController::send(std::string text, std::string locale, std::string screen,
                                 OskelClientStateProvider clientState) {
  if (busy) co_return false;
  std::string trimmed = trimAscii(text);
  if (trimmed.empty()) co_return false;
  // Counts bytes, not characters: 4000 letters of two bytes each make exactly 8000 and still pass,
  // one more does not.
  if (trimmed.size() > kOskelLongestMessageBytes) {
    showError("oskel_message_too_long");
    co_return false;
  }
  const Owner owner = _capture();
  _begin();
  auto run = _send(owner, std::move(trimmed), std::move(locale), std::move(screen),
                   std::move(clientState));
  const bool sent = co_await run;
  _finish(owner);
  co_return sent;
}

// Cancellation travels on as an exception; other failures become a value, so _send can weigh them
// and post again outside a handler.
Task<OskelController::PostAnswer> OskelController::_postCaught(Owner owner,
                                                               nlohmann::ordered_json body) {
  PostAnswer answer;
  auto post = _postMessage(std::move(owner), std::move(body));
  try {
    answer.reply = co_await post;
  } catch (...) {
    rethrowIfCancelled();
    answer.error = std::current_exception();
  }
  co_return answer;
}

Task<bool> OskelController::_send(Owner owner, std::string trimmed, std::string locale,
                                  std::string screen, OskelClientStateProvider clientState) {
  // A request kept from an account that is no longer current must not be sent in the name of the
  // present one.
  if (pendingRequest && !(_pendingRequestScope && _pendingRequestScope->isCurrent())) {
    pendingRequest.reset();
    _pendingRequestScope.reset();
  }
  nlohmann::ordered_json body;
  if (pendingRequest) {
    // The kept body goes out as it was, with its first request_id; the text, locale, screen and
    // client state passed to this call are not used then.
    body = *pendingRequest;
  } else {
    auto building = _buildBody(owner, std::move(trimmed), std::move(locale), std::move(screen),
                               std::move(clientState));
    body = co_await building;
    if (!owner.holds()) co_return false;
    // Stored before anything is posted, so a failure from here on leaves the request ready for the
    // next send.
    _pendingRequestScope = owner.scope;
    pendingRequest = body;
  }
  // Read from the body and not from the flag, since a kept request may have been built when the
  // flag had another value.
  const bool carried = body.contains("install_channel") || body.contains("in_app_checkout");
  // Outcomes of local actions still in the queue are offered to the backend ahead of the message.
  auto flushing = flushLocalResults();
  co_await flushing;
  if (!owner.holds()) co_return false;

  auto posting = _postCaught(owner, body);
  PostAnswer answer = co_await posting;
  if (!owner.holds()) co_return false;
  // One success with the fields settles the matter: a later rejection is no longer blamed on them
  // and the second post below is skipped.
  if (answer.reply && carried) _checkoutFieldsAccepted = true;
  if (answer.error && carried && _checkoutFieldsAccepted != std::optional<bool>(true) &&
      oskelRejectedBeforeExecution(answer.error)) {
    // The backend may not know the checkout fields: the same request once more without them.
    body.erase("install_channel");
    body.erase("in_app_checkout");
    // The stored copy has to match what is posted, so a later repeat also goes without the fields.
    pendingRequest = body;
    auto reposting = _postCaught(owner, body);
    answer = co_await reposting;
    if (!owner.holds()) co_return false;
    // Learned only from a reply. If the second post fails as well, the fields were not shown to be
    // the cause and the flag stays open.
    if (answer.reply) _checkoutFieldsAccepted = false;
  }
  std::optional<OskelMessage> message;
  if (!answer.error) {
    try {
      const nlohmann::json* member = jsonMember(*answer.reply, "message");
      message = OskelMessage::fromJson(member ? *member : nlohmann::json());
    } catch (...) {
      // A reply that cannot be read as a message is handled like a failed post.
      answer.error = std::current_exception();
    }
  }
  if (answer.error) {
    // Only a request surely not executed is forgotten. Otherwise the backend may have taken it, so
    // the body and its request_id stay for the next send.
    if (oskelRejectedBeforeExecution(answer.error)) {
      pendingRequest.reset();
      _pendingRequestScope.reset();
    }
    _record(owner, oskelErrorKey(answer.error));
    co_return false;
  }
  // A repeated request may bring an answer that a history load has already listed; then neither
  // the user's line nor the answer is added a second time.
  const bool known = std::any_of(messages.begin(), messages.end(),
                                 [&](const OskelMessage& m) { return m.id == message->id; });
  if (!known) {
    OskelMessage user;
    user.id = body.value("request_id", std::string());
    user.role = "user";
    // Taken from the body, so after a repeat the list shows the text that was really sent.
    user.text = body.value("message", std::string());
    messages.push_back(std::move(user));
    if (!isOpen && message->role == "assistant") ++unreadReplies;
    messages.push_back(std::move(*message));
  }
  pendingRequest.reset();
  _pendingRequestScope.reset();
  co_return true;
}

Task<void> OskelController::load(bool older) {
  if (busy || (older && !nextCursor)) co_return;
  const Owner owner = _capture();
  // Not awaited: history does not wait for the checkout facts, and a send soon after may find them
  // cached.
  spawn(resolveCheckout(), "oskel checkout warm-up");
  _begin();
  std::string path = kOskelHistoryPage;
  if (older) path += "&before=" + oskelQueryComponent(*nextCursor);
  std::exception_ptr error;
  std::optional<nlohmann::json> reply;
  std::vector<OskelMessage> page;
  {
    auto fetch = _request(owner, path);
    try {
      reply = co_await fetch;
      const nlohmann::json* list = jsonMember(*reply, "messages");
      if (!list || !list->is_array()) throw OskelFormatError("oskel_unavailable");
      for (const auto& element : *list) {
        // One bad element rejects the whole page. Nothing has been applied by then, so the shown
        // messages stay intact.
        if (!element.is_object()) throw OskelFormatError("oskel_unavailable");
        page.push_back(OskelMessage::fromJson(element));
      }
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
  }
  if (error) {
    _record(owner, oskelErrorKey(error));
  } else if (owner.holds()) {
    const nlohmann::json* capabilities = jsonMember(*reply, "capabilities");
    const nlohmann::json* exportUrl = jsonMember(*reply, "history_export_url");
    // Both the capability and the exact address must match; a missing member switches export off.
    // Each successful load decides this anew, one of older messages included.
    canExportHistory = capabilities && capabilities->is_object() &&
                       capabilities->value("history_export", nlohmann::json()) == true &&
                       exportUrl && *exportUrl == kOskelExportUrl;
    _applyHistory(page, older);
    const nlohmann::json* cursor = jsonMember(*reply, "next_cursor");
    if (cursor && cursor->is_string()) {
      nextCursor = cursor->get<std::string>();
    } else {
      // Without a string cursor there is nothing earlier to fetch, and load(true) returns at once.
      nextCursor.reset();
    }
    loaded = true;
  }
  _finish(owner);
}

void OskelController::_applyHistory(const std::vector<OskelMessage>& page, bool older) {
  for (const auto& message : page) {
    for (const auto& action : message.actions) {
      // The backend's copy replaces the local view, except while this action's outcome is still
      // queued: the backend does not know it yet and would show an outdated status.
      if (!hasPendingLocalResult(action.id)) localActions.erase(action.id);
      if (action.result.is_object() && !action.result.empty()) {
        actionResults[action.id] = action.result;
      } else {
        actionResults.erase(action.id);
      }
      // Any other status tells how an uncertain confirm ended, so act() accepts the action again
      // if it is still pending. "processing" leaves the question open.
      if (action.status != "processing") {
        uncertainActionIds.erase(action.id);
        uncertainRevisions.erase(action.id);
      }
    }
  }
  if (!older) messages.clear();
  std::vector<OskelMessage> front;
  // Pages may overlap the list: with c, d shown and a page of b, c, only b goes to the front,
  // giving b, c, d. After a load that is not older the list is empty and the page fills it in its
  // own order.
  for (const auto& message : page) {
    const bool shown = std::any_of(messages.begin(), messages.end(),
                                   [&](const OskelMessage& m) { return m.id == message.id; });
    if (!shown) front.push_back(message);
  }
  messages.insert(messages.begin(), front.begin(), front.end());
}

Task<std::optional<nlohmann::json>> OskelController::act(OskelAction action, bool cancel) {
  // Judged by the local view, because the copy in the message may still say pending after the
  // action was confirmed here.
  const OskelAction view = actionView(action);
  if (busy || !view.isPending() || uncertainActionIds.contains(view.id)) co_return std::nullopt;
  const Owner owner = _capture();
  _begin();
  const std::string base = "actions/" + encodeUriComponent(view.id);
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  if (!cancel) {
    // Made once for each action and kept until reset, so confirming again after a failure carries
    // the same request_id.
    auto& requestId = _confirmRequestIds[view.id];
    if (requestId.empty()) requestId = oskelRequestId();
    body["request_id"] = requestId;
  }
  std::optional<nlohmann::json> result;
  std::exception_ptr error;
  {
    auto call = _request(owner, base + (cancel ? "/cancel" : "/confirm"), "POST", body);
    try {
      const nlohmann::json reply = co_await call;
      const nlohmann::json* member = jsonMember(reply, "action");
      OskelAction answered = OskelAction::fromJson(member ? *member : nlohmann::json());
      const nlohmann::json* returned = jsonMember(reply, "result");
      nlohmann::json object = nlohmann::json::object();
      if (returned && !returned->is_null()) {
        // Thrown before any state changes. A missing or null result is accepted as an empty
        // object, but another type makes a confirm uncertain, like a lost reply.
        if (!returned->is_object()) throw OskelFormatError("oskel_unavailable");
        object = *returned;
      }
      if (owner.holds()) {
        localActions[view.id] = std::move(answered);
        actionResults[view.id] = object;
        result = std::move(object);
      }
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
  }
  if (error && owner.holds()) {
    if (cancel) {
      // A failed cancel is not marked uncertain, so the action can be tried again.
      _record(owner, oskelErrorKey(error));
    } else {
      // The backend may or may not have run it: only a later history load can tell.
      _record(owner, "oskel_check_status");
      uncertainActionIds.insert(view.id);
      uncertainRevisions[view.id] = owner.revision;
    }
  }
  _finish(owner);
  co_return result;
}

Task<void> OskelController::clear() {
  if (busy) co_return;
  const Owner owner = _capture();
  _begin();
  std::exception_ptr error;
  {
    auto call = _request(owner, "history", "DELETE");
    try {
      (void)co_await call;
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
  }
  if (error) {
    _record(owner, oskelErrorKey(error));
  } else if (owner.holds()) {
    // This advances the generation, so the _finish below does nothing; reset has cleared busy
    // itself. It also clears loaded, which is set again because the empty history is now known,
    // and the listeners are told of that.
    reset();
    loaded = true;
    notifyListeners();
  }
  _finish(owner);
}

void OskelController::reset() {
  // Operations and reads captured before this stop holding. The panel's open state,
  // _checkoutFieldsAccepted and the running serials survive a reset; as _checkoutReads goes on
  // counting, the id of an old read cannot match a new one.
  ++_generation;
  _pendingLocalResults.clear();
  _localFlush.reset();
  messages.clear();
  localActions.clear();
  actionResults.clear();
  _confirmRequestIds.clear();
  uncertainActionIds.clear();
  uncertainRevisions.clear();
  errorKey.reset();
  errorRevision.reset();
  nextCursor.reset();
  pendingRequest.reset();
  _pendingRequestScope.reset();
  _checkoutScope.reset();
  _draft.reset();
  checkoutContext.reset();
  _checkoutRead.reset();
  unreadReplies = 0;
  loaded = false;
  busy = false;
  canExportHistory = false;
  notifyListeners();
}

OskelAction OskelController::actionView(const OskelAction& action) const {
  const auto it = localActions.find(action.id);
  return it != localActions.end() ? it->second : action;
}

bool OskelController::hasPendingLocalResult(const std::string& actionId) const {
  for (const LocalResult& r : _pendingLocalResults)
    if (r.actionId == actionId) return true;
  return false;
}

OskelController& oskelController() {
  auto& slot = processSlot<OskelController>();
  if (!slot) slot = std::make_unique<OskelController>(oskelReadCheckoutContext);
  return *slot;
}

void resetOskelControllerForTest() {
  // The old controller is retired, not destroyed: a coroutine still running may hold it. It is
  // reset (its work ends silently), and the new one starts past its generation, so that work
  // captured under the old one passes no generation check of either.
  static std::vector<std::unique_ptr<OskelController>> retired;
  auto& slot = processSlot<OskelController>();
  int64_t next = 0;
  if (slot) {
    // The arrow calls the controller's own reset; a dot would destroy the object that running
    // coroutines may still use. From generation 4 the old controller moves to 5 and the new one
    // starts at 6.
    slot->reset();
    next = slot->_generation + 1;
    retired.push_back(std::move(slot));
  }
  slot = std::make_unique<OskelController>(oskelReadCheckoutContext);
  slot->_generation = next;
}

void installOskelController() {
  // Looks the controller up at each call instead of capturing it, so a draft reaches the present
  // one even after a replacement.
  assistantDraftSeams().openWithDraft.install(
      [](std::string text) { oskelController().openWithDraft(std::move(text)); });
}

}  // namespace quelvo
