// What a send does on the workspace's side: which text goes out, in which reply language, with
// which client state, what is recorded, and what happens to the composer afterwards; the help
// prompt that first runs a connection check; dictated text.
#include "features/oskel/oskel_device_actions.h"
#include "features/oskel/oskel_seams.h"
#include "features/oskel/oskel_voice.h"
#include "features/oskel/oskel_workspace.h"
#include "foundation/log.h"
#include "foundation/scrub.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/telemetry/app_action_events.h"

namespace quelvo {
namespace {

constexpr Logger kOskelSendingLog("OSKEL", "\xE2\x9A\xA0\xEF\xB8\x8F");

Task<TunnelStatus> oskelSendingStatus() {
  auto reading = oskelSeams().vpnStatus();
  co_return co_await reading;
}

// `_clientState` without the workspace: it may run after the panel is gone.
Task<std::optional<nlohmann::ordered_json>> oskelSendingClientState() {
  // The status comes through the seam, so a replaced vpnStatus also changes what is sent. Without
  // a status the send goes out with no client state at all.
  auto reading = readOskelVpnStatus(&oskelSendingStatus);
  const std::optional<std::string> status = co_await reading;
  if (!status) co_return std::nullopt;
  // Read after the await, so protocol and service belong to the moment the status arrived, not to
  // the moment the send began.
  const MyVpnState& vpn = MyVPN::state();
  nlohmann::ordered_json state = nlohmann::ordered_json::object();
  state["vpn"] = *status;
  state["protocol"] = std::string(wireName(vpn._selectedProtocol));
  // These entries are written after "vpn" and "protocol" and would replace them under the same
  // key. An entry without a value is sent as JSON null rather than left out.
  for (const auto& [key, value] : MyVPN::oskelLocalFailureContext(*status)) {
    state[key] = value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
  }
  // An existing "service_id" keeps its place and takes the active id.
  if (*status != "disconnected" && vpn.activeServiceId) state["service_id"] = *vpn.activeServiceId;
  co_return state;
}

// Gives the message of a request still held by the controller. A request that is not an object, or
// whose message is missing or not a string, counts as no pending text.
std::optional<std::string> oskelSendingPendingText(const OskelController& c) {
  if (c.pendingRequest && c.pendingRequest->is_object()) {
    const auto it = c.pendingRequest->find("message");
    if (it != c.pendingRequest->end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

Task<std::optional<nlohmann::ordered_json>> _OskelWorkspaceState::_clientState() {
  return oskelSendingClientState();
}

// Sends the pending request's message if there is one, else the composer's text; blank text or no
// sign-in ends it before anything is recorded. Locale, screen and generation are taken before the
// await, so they describe the moment of sending.
Task<void> _OskelWorkspaceState::_send(bool spoken) {
  OskelController& c = oskelController();
  const std::string text = oskelSendingPendingText(c).value_or(_composer.text());
  if (trimText(text).empty() || !MyAPI::auth()) co_return;
  const Alive alive = this->alive();
  const int64_t generation = c._generation;
  const std::string locale = oskelReplyLanguage(Translations::language());
  const std::string screen = oskelRouteObserver().screen;
  // The count before the send lets the spoken branch below tell a newly added reply from one that
  // was already last in the list.
  const size_t before = c.messages.size();
  bool ok = false;
  std::exception_ptr failure;
  try {
    auto sending = c.send(text, locale, screen, &oskelSendingClientState);
    ok = co_await sending;
  } catch (const std::exception&) {
    // The exception is held back so that the event is still recorded, with ok false, and is then
    // rethrown. The composer keeps its text on that path.
    failure = std::current_exception();
  }
  AppActionEvents::send("oskel_message_sent", {{"ok", ok}, {"voice", spoken}, {"screen", screen}});
  if (failure) std::rethrow_exception(failure);
  // alive is a local copy and is tested first, because the panel may be gone after the await and
  // mounted() needs the object. A changed generation leaves the composer alone: its text may
  // belong to a newer conversation.
  if (!alive || !mounted() || c._generation != generation) co_return;
  if (ok) _composer.clear();
  _bottom();
  if (spoken && MyAPI::auth() && c.messages.size() > before &&
      c.messages.back().role == "assistant" && !trimText(c.messages.back().text).empty()) {
    auto speaking = oskelSpeak(c.messages.back().text);
    co_await speaking;
  }
}

void _OskelWorkspaceState::_onTranscript(std::string text) {
  std::string joined = trimText(_composer.text());
  const std::string dictated = trimText(text);
  // Dictation is added after the typed text: "Hello" and " there " give "Hello there". Blank
  // dictation leaves just the trimmed composer text.
  if (!dictated.empty()) joined = joined.empty() ? dictated : joined + " " + dictated;
  _composer.setText(joined);
  const OskelController& c = oskelController();
  // With a request pending, _send would take that request's message instead of the dictated one,
  // so the text waits in the composer.
  if (MyAPI::auth() && !c.busy && !c.pendingRequest) spawn(_send(true), "oskel spoken send");
}

void _OskelWorkspaceState::_tapPrompt(const std::string& key) {
  if (key == "oskel_prompt_help" && MyAPI::auth()) {
    spawn(_helpWithConnection(), "oskel help");
    return;
  }
  _composer.setText(tr(key));
  if (MyAPI::auth()) spawn(_send(), "oskel prompt");
}

Task<void> _OskelWorkspaceState::_helpWithConnection() {
  // The flag is set before the first await, so a second tap during the check does nothing.
  if (_checkingConnection) co_return;
  const Alive alive = this->alive();
  setState([&] { _checkingConnection = true; });
  std::string report;
  try {
    auto checking = withTimeout(oskelSeams().connectionCheckReport(), kOskelHelpCheckLimit);
    const std::optional<std::string> text = co_await checking;
    // A timeout yields no text and is turned into an exception to share the path of a failed
    // check: a debug line, an empty report, and the help prompt goes out without it.
    if (!text) throw std::runtime_error("no report within 25 s");
    report = oskelConnectionReport(*text);
  } catch (const std::exception& e) {
    kOskelSendingLog.debug("connection check before help failed: {}", e.what());
    report.clear();
  }
  if (!alive || !mounted()) co_return;
  setState([&] { _checkingConnection = false; });
  // The report carries daemon and backend texts: no secret may leave with it.
  report = scrubText(report);
  std::string prompt = tr("oskel_prompt_help");
  if (!trimText(report).empty()) prompt += "\n\n" + report;
  // _send reads the composer, so the prompt must be in place before it starts.
  _composer.setText(prompt);
  auto sending = _send();
  co_await sending;
}

}  // namespace quelvo
