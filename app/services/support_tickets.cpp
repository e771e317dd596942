/*
 * Sends support requests and turns the JSON answers into plain values. list, send, reply and
 * resolve share one path: capture the account scope, build a transport bound to it, await one
 * answer, then map status and body to an outcome. If the account changes meanwhile, the answer is
 * replaced by status 0 without a body, which all four report as failed. Parsing tolerates missing
 * fields but drops tickets without a number and replies without content. The replaceable transport
 * slot is the only mutable state kept here.
 */
#include "services/support_tickets.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "foundation/json_util.h"
#include "foundation/secure_random.h"
#include "localization/ascii_trim.h"
#include "models/wire_name_table.h"
#include "services/my_api/my_api.h"
#include "services/my_api/support_tickets_api.h"
#include "services/startup/client_identity.h"

namespace quelvo {
namespace {

constexpr int64_t kSupportDefaultSlaHours = 24;
constexpr const char* kSupportTicketPrefix = "support_ticket:";

// A missing member and an empty text both come back as an empty string, so callers cannot tell
// them apart.
std::string supportTextOf(const nlohmann::json& object, const char* key) {
  const nlohmann::json* v = jsonMember(object, key);
  return v != nullptr ? jsonText(*v) : std::string();
}

// Only a JSON true counts; a missing member, null, 1 or the text "true" gives false.
bool supportIsTrue(const nlohmann::json& object, const char* key) {
  const nlohmann::json* v = jsonMember(object, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

// A missing or unreadable date gives nullopt and does not reject the ticket; status(), thread()
// and list() each have a rule for undated entries.
std::optional<SupportTime> supportTimeOf(const nlohmann::json& object, const char* key) {
  const nlohmann::json* v = jsonMember(object, key);
  if (v == nullptr) return std::nullopt;
  const auto date = parseLenientDate(jsonText(*v));
  if (!date) return std::nullopt;
  return date->time;
}

// The answer's "data" object, else null.
const nlohmann::json* supportData(const std::optional<nlohmann::json>& body) {
  if (!body || !body->is_object()) return nullptr;
  const nlohmann::json* data = jsonMember(*body, "data");
  return data != nullptr && data->is_object() ? data : nullptr;
}

SupportTransport& supportTransportSlot() {
  static SupportTransport slot;
  return slot;
}

// An empty slot stands for the built-in transport, which is why resetForTest() only has to clear
// it.
bool supportDefaultInstalled() { return !supportTransportSlot(); }

// Shared by send and reply. A good status alone is not enough: a 200 whose ticket is absent or has
// no number is still reported as failed.
SupportSendResult supportSentResult(int status, const std::optional<nlohmann::json>& body,
                                    bool forSend) {
  if (SupportTickets::endpointMissing(status, body)) {
    return SupportSendResult::failure(SupportOutcome::unavailable);
  }
  if (status == 429) return SupportSendResult::failure(SupportOutcome::rateLimited);
  const nlohmann::json* data = supportData(body);
  const nlohmann::json* raw = data != nullptr ? jsonMember(*data, "ticket") : nullptr;
  // A ticket can exist only when raw, and therefore data, is non-null. The check below thus also
  // guards the later uses of both pointers.
  std::optional<SupportTicket> ticket = raw ? SupportTicket::fromJson(*raw) : std::nullopt;
  if (status < 200 || status > 299 || !ticket) {
    return SupportSendResult::failure(SupportOutcome::failed);
  }
  SupportSendResult result{.outcome = SupportOutcome::sent, .ticket = std::move(ticket)};
  const nlohmann::json* sla = jsonMember(*raw, "sla_hours");
  // Only an integer of at least 1 replaces the default of 24 hours; 0, -3, 1.5 or "48" leave it in
  // place.
  if (sla != nullptr && sla->is_number_integer() && sla->get<int64_t>() >= 1) {
    result.slaHours = sla->get<int64_t>();
  }
  const nlohmann::json* created = jsonMember(*raw, "created");
  // Counts as created unless the answer holds an explicit false, so a missing or mistyped flag
  // means true.
  result.created = !(created != nullptr && created->is_boolean() && !created->get<bool>());
  const nlohmann::json* masked = jsonMember(*data, "masked_email");
  if (masked != nullptr && masked->is_string()) {
    result.email = masked->get<std::string>();
  } else if (forSend) {
    // The second spelling is read only for a new message, and only when the first is not a string.
    // A reply without "masked_email" leaves the address empty.
    const nlohmann::json* second = jsonMember(*data, "email_masked");
    if (second != nullptr && second->is_string()) result.email = second->get<std::string>();
  }
  // Only a reply can reopen a ticket, so the flag is ignored in the answer to a new message.
  result.reopened = !forSend && supportIsTrue(*data, "reopened");
  return result;
}

constexpr MemberNames<4> kCategoryNames{"connection", "billing", "account", "other"};
// Listed in the order of the SupportOutcome enumerators, as the names below follow
// SupportResolveOutcome; keep both sides in step when adding one.
constexpr MemberNames<4> kOutcomeNames{"sent", "unavailable", "rateLimited", "failed"};
constexpr MemberNames<4> kResolveOutcomeNames{"resolved", "busy", "unavailable", "failed"};

}  // namespace

const char* supportCategoryName(SupportCategory category) {
  return memberCName(kCategoryNames, category, "connection");
}

std::string supportCategoryLabelKey(SupportCategory category) {
  return std::string("support_category_") + supportCategoryName(category);
}

std::optional<SupportCategory> supportCategoryFromName(const std::string& name) {
  return memberNamed<SupportCategory>(kCategoryNames, name);
}

const char* supportSourceWire(SupportSource source) {
  return source == SupportSource::appOskel ? "app_oskel" : "app_support";
}

SupportSource supportSourceFromWire(const std::string& wire) {
  return wire == "app_oskel" ? SupportSource::appOskel : SupportSource::appSupport;
}

const char* supportOutcomeName(SupportOutcome outcome) {
  return memberCName(kOutcomeNames, outcome, "failed");
}

const char* supportResolveOutcomeName(SupportResolveOutcome outcome) {
  return memberCName(kResolveOutcomeNames, outcome, "failed");
}

std::optional<SupportReply> SupportReply::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  SupportReply reply;
  const nlohmann::json* text = jsonMember(value, "text");
  if (text != nullptr && text->is_string()) reply.text = trimAscii(text->get<std::string>());
  reply.hasAttachment = supportIsTrue(value, "has_attachment");
  // Blank text is acceptable only with an attachment. Otherwise the reply is dropped, which also
  // keeps it from making status() say answered.
  if (reply.text.empty() && !reply.hasAttachment) return std::nullopt;
  const nlohmann::json* id = jsonMember(value, "id");
  if (id != nullptr && id->is_number_integer()) {
    reply.id = id->get<int64_t>();
  } else if (id != nullptr) {
    // An id may also arrive as text: "42" gives 42, while "42a", an empty text or a value beyond
    // 64 bits gives 0. Comparing ptr with end is what rejects "42a", since from_chars stops at the
    // first non-digit without an error.
    const std::string digits = jsonText(*id);
    int64_t parsed = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, parsed);
    reply.id = ec == std::errc() && ptr == end && !digits.empty() ? parsed : 0;
  }
  reply.createdAt = supportTimeOf(value, "created_at");
  return reply;
}

// The number is the one required field and must be a string that is not blank. Its format is not
// checked here; reply() and resolve() do that with validNumber().
std::optional<SupportTicket> SupportTicket::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const nlohmann::json* number = jsonMember(value, "number");
  if (number == nullptr || !number->is_string()) return std::nullopt;
  SupportTicket t;
  t.number = trimAscii(number->get<std::string>());
  if (t.number.empty()) return std::nullopt;
  t.state = supportTextOf(value, "state");
  t.closedReason = supportTextOf(value, "closed_reason");
  t.category = supportTextOf(value, "category");
  t.subject = supportTextOf(value, "subject");
  t.rawStatus = supportTextOf(value, "status");
  t.createdAt = supportTimeOf(value, "created_at");
  t.overdue = supportIsTrue(value, "overdue");
  t.resolvedByCustomer = supportIsTrue(value, "resolved_by_customer");
  t.canResolve = supportIsTrue(value, "can_resolve");
  const nlohmann::json* previous = jsonMember(value, "previous_number");
  if (previous != nullptr && previous->is_string()) {
    t.previousNumber = trimAscii(previous->get<std::string>());
  }
  const nlohmann::json* messages = jsonMember(value, "messages");
  if (messages != nullptr && messages->is_array()) {
    for (const auto& m : *messages) {
      if (!m.is_object()) continue;
      const nlohmann::json* text = jsonMember(m, "text");
      // Unusable messages are skipped before either push, so index i means the same message in
      // messageTexts and messageTimes. Anything added here must keep the two vectors equal in
      // length.
      if (text == nullptr || !text->is_string()) continue;
      std::string trimmed = trimAscii(text->get<std::string>());
      if (trimmed.empty()) continue;
      t.messageTexts.push_back(std::move(trimmed));
      t.messageTimes.push_back(supportTimeOf(m, "created_at"));
    }
  }
  const nlohmann::json* replies = jsonMember(value, "replies");
  if (replies != nullptr && replies->is_array()) {
    for (const auto& r : *replies) {
      if (auto reply = SupportReply::fromJson(r)) t.replies.push_back(std::move(*reply));
    }
  }
  return t;
}

// Any state other than "open" after trimming, an empty one included, counts as not open.
bool SupportTicket::isOpen() const { return trimAscii(state) == "open"; }

// A known status from the answer wins. An empty or unknown one is worked out from the state, the
// closing reason and finally the dates, so a new server value still maps to something that can be
// shown.
SupportTicketStatus SupportTicket::status() const {
  if (rawStatus == "waiting_support") return SupportTicketStatus::waitingSupport;
  if (rawStatus == "answered") return SupportTicketStatus::answered;
  if (rawStatus == "resolved") return SupportTicketStatus::resolved;
  if (rawStatus == "closed") return SupportTicketStatus::closed;
  if (!isOpen()) {
    return closedReason == "resolved" ? SupportTicketStatus::resolved : SupportTicketStatus::closed;
  }
  if (replies.empty()) return SupportTicketStatus::waitingSupport;
  // Both start at the clock's epoch, so undated entries have no effect. A message at 10:00 and a
  // reply at 10:05 give answered; a further message at 10:10 gives waitingSupport. A tie, such as
  // replies and messages that are all undated, gives answered.
  SupportTime lastReply{}, lastMessage{};
  for (const auto& r : replies) {
    if (r.createdAt && *r.createdAt > lastReply) lastReply = *r.createdAt;
  }
  for (const auto& m : messageTimes) {
    if (m && *m > lastMessage) lastMessage = *m;
  }
  return lastReply < lastMessage ? SupportTicketStatus::waitingSupport
                                 : SupportTicketStatus::answered;
}

std::vector<SupportThreadEntry> SupportTicket::thread() const {
  // Each entry carries its original position, taken from the size before the push. Messages are
  // added first, so with equal or missing times a message stays ahead of a reply.
  std::vector<std::pair<size_t, SupportThreadEntry>> joined;
  // A ticket that was not built by fromJson may hold fewer times than texts; the surplus messages
  // then count as undated.
  for (size_t i = 0; i < messageTexts.size(); ++i) {
    joined.push_back(
        {joined.size(), SupportThreadEntry{.fromSupport = false,
                                           .text = messageTexts[i],
                                           .createdAt = i < messageTimes.size() ? messageTimes[i]
                                                                                : std::nullopt}});
  }
  for (const auto& r : replies) {
    joined.push_back({joined.size(), SupportThreadEntry{.fromSupport = true,
                                                        .text = r.text,
                                                        .createdAt = r.createdAt,
                                                        .hasAttachment = r.hasAttachment}});
  }
  // Not a strict weak order when times are missing in between, so insertion sort keeps it total
  // and stable: an entry moves before a neighbour only when both are dated and it is earlier.
  const auto before = [](const std::pair<size_t, SupportThreadEntry>& a,
                         const std::pair<size_t, SupportThreadEntry>& b) {
    if (a.second.createdAt && b.second.createdAt && *a.second.createdAt != *b.second.createdAt) {
      return *a.second.createdAt < *b.second.createdAt;
    }
    return a.first < b.first;
  };
  // Each entry moves left until its neighbour should stay in front. With messages at 10:00 and
  // 10:20 and a reply at 10:10, the reply starts last, passes 10:20 and stops behind 10:00.
  // Replacing this with std::sort would break that function's requirement of a strict weak order.
  for (size_t i = 1; i < joined.size(); ++i) {
    for (size_t j = i; j > 0 && before(joined[j], joined[j - 1]); --j) {
      std::swap(joined[j], joined[j - 1]);
    }
  }
  std::vector<SupportThreadEntry> out;
  out.reserve(joined.size());
  for (auto& [position, entry] : joined) out.push_back(std::move(entry));
  return out;
}

// An 'S' and 6 to 12 digits: "S123456" passes, "S12345" and "s123456" do not. reply() and
// resolve() put the number into the request path, so this check also keeps slashes and other path
// characters out of it.
bool SupportTickets::validNumber(const std::string& number) {
  if (number.size() < 7 || number.size() > 13 || number[0] != 'S') return false;
  return std::all_of(number.begin() + 1, number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SupportTickets::endpointMissing(int status, const std::optional<nlohmann::json>& body) {
  if (status == 404) {
    if (body && body->is_object()) {
      // A 404 with a non-null error_code was given by the endpoint itself, for instance about a
      // ticket, so the feature exists. A 404 without one means there is no such route.
      const nlohmann::json* code = jsonMember(*body, "error_code");
      if (code != nullptr && !code->is_null()) return false;
    }
    return true;
  }
  return status == 405 || status == 501 || status == 503;
}

SupportTransport& SupportTickets::transport() { return supportTransportSlot(); }

void SupportTickets::resetForTest() { supportTransportSlot() = nullptr; }

// Binds a transport to one account, so that an answer never reaches a caller after the account has
// changed. Both checks are needed: the first stops a request from starting for an old account, the
// one after the await discards an answer that came too late.
SupportTransport SupportTickets::_ownedTransport(AccountRequestScope scope) {
  // This lambda is a coroutine and reads scope from the closure, not from its own frame. Callers
  // must therefore keep the returned function alive until the answer has arrived, as the four
  // requests do with a local variable.
  return [scope](std::string method, std::string path,
                 std::optional<nlohmann::json> body) -> Task<SupportAnswer> {
    if (!scope.isCurrent()) co_return SupportAnswer{0, std::nullopt};
    SupportAnswer answer;
    // The slot is read at each call, not when the transport is built, so a replacement also
    // affects transports made earlier.
    if (supportDefaultInstalled()) {
      auto sent = SupportTicketsApi::supportTicketsRequest(std::move(body), std::move(method),
                                                           std::move(path), scope,
                                                           [scope] { return scope.isCurrent(); });
      answer = co_await sent;
      if (!scope.isCurrent()) co_return SupportAnswer{0, std::nullopt};
    } else {
      // A copy, so the function stays alive during the await even if the slot is reset or replaced
      // meanwhile.
      const SupportTransport replaced = supportTransportSlot();
      auto sent = replaced(std::move(method), std::move(path), std::move(body));
      answer = co_await sent;
      if (!scope.isCurrentNativeSession()) co_return SupportAnswer{0, std::nullopt};
    }
    co_return answer;
  };
}

Task<SupportListResult> SupportTickets::list() {
  // The scope is captured before the first await, so it belongs to the account that asked.
  const SupportTransport send = _ownedTransport(MyAPI::captureAccountRequestScope());
  auto asked = send("GET", "", std::nullopt);
  const SupportAnswer answer = co_await asked;
  const auto& [status, body] = answer;
  if (endpointMissing(status, body)) co_return SupportListResult{SupportOutcome::unavailable, {}};
  const nlohmann::json* data = supportData(body);
  const nlohmann::json* tickets = data != nullptr ? jsonMember(*data, "tickets") : nullptr;
  // A list needs exactly 200 and an array. An empty array is a success with no tickets, not a
  // failure.
  if (status != 200 || tickets == nullptr || !tickets->is_array()) {
    co_return SupportListResult{SupportOutcome::failed, {}};
  }
  SupportListResult result{SupportOutcome::sent, {}};
  for (const auto& row : *tickets) {
    // A row that cannot be read is left out; the remaining tickets are still returned.
    if (auto t = SupportTicket::fromJson(row)) result.tickets.push_back(std::move(*t));
  }
  // Newest first. Undated tickets count as the earliest possible time and go last, and the stable
  // sort keeps the server's order among equals.
  std::stable_sort(result.tickets.begin(), result.tickets.end(),
                   [](const SupportTicket& a, const SupportTicket& b) {
                     return a.createdAt.value_or(SupportTime::min()) >
                            b.createdAt.value_or(SupportTime::min());
                   });
  co_return result;
}

// The request id comes from the caller and is sent unchanged, so the caller decides whether a
// repeated attempt carries the same id.
Task<SupportSendResult> SupportTickets::send(SupportCategory category, std::string message,
                                             std::string requestId, SupportSource source) {
  const SupportTransport transport = _ownedTransport(MyAPI::captureAccountRequestScope());
  nlohmann::json body = {{"request_id", requestId},
                         {"source", supportSourceWire(source)},
                         {"category", supportCategoryName(category)},
                         {"message", trimAscii(message)},
                         {"client", clientFields()}};
  auto asked = transport("POST", "", std::move(body));
  const SupportAnswer answer = co_await asked;
  co_return supportSentResult(answer.first, answer.second, true);
}

Task<SupportSendResult> SupportTickets::reply(std::string message, std::string number,
                                              std::string requestId) {
  // A malformed number ends here as failed, before any request is made.
  if (!validNumber(number)) co_return SupportSendResult::failure(SupportOutcome::failed);
  const SupportTransport transport = _ownedTransport(MyAPI::captureAccountRequestScope());
  nlohmann::json body = {
      {"request_id", requestId}, {"message", trimAscii(message)}, {"client", clientFields()}};
  auto asked = transport("POST", "/" + number + "/reply", std::move(body));
  const SupportAnswer answer = co_await asked;
  co_return supportSentResult(answer.first, answer.second, false);
}

Task<SupportResolveOutcome> SupportTickets::resolve(std::string number, SupportSource source) {
  if (!validNumber(number)) co_return SupportResolveOutcome::failed;
  const SupportTransport transport = _ownedTransport(MyAPI::captureAccountRequestScope());
  auto asked = transport("POST", "/" + number + "/resolve",
                         nlohmann::json{{"source", supportSourceWire(source)}});
  const SupportAnswer answer = co_await asked;
  const auto& [status, body] = answer;
  std::string code;
  if (body && body->is_object()) code = supportTextOf(*body, "error_code");
  if (status == 409 && code == "support_ticket_busy") co_return SupportResolveOutcome::busy;
  if (endpointMissing(status, body)) co_return SupportResolveOutcome::unavailable;
  const nlohmann::json* data = supportData(body);
  const nlohmann::json* ticket = data != nullptr ? jsonMember(*data, "ticket") : nullptr;
  // A 200 is not sufficient: the returned ticket must also say "closed", otherwise the outcome is
  // failed.
  if (status == 200 && ticket != nullptr && ticket->is_object() &&
      supportTextOf(*ticket, "state") == "closed") {
    co_return SupportResolveOutcome::resolved;
  }
  co_return SupportResolveOutcome::failed;
}

nlohmann::ordered_json SupportTickets::clientFields() {
  return clientFields(ClientIdentity::version(), ClientIdentity::installKind());
}

nlohmann::ordered_json SupportTickets::clientFields(const std::optional<std::string>& version,
                                                    const std::optional<std::string>& installKind) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["platform"] = "linux";
  // "1.4.0+52" gives app_version "1.4.0" and build "52". Without a '+', substr takes the whole
  // text and build is left out; an unknown version leaves out both.
  const std::string text = version.value_or("");
  const auto plus = text.find('+');
  const std::string appVersion = text.substr(0, plus);
  if (!text.empty()) out["app_version"] = appVersion;
  if (plus != std::string::npos) out["build"] = text.substr(plus + 1);
  // Both spellings of the app store become "app_store", "play" and "testflight" pass through, and
  // everything else, an unknown kind included, is sent as "direct". The channel is therefore
  // always present.
  const std::string kind = installKind.value_or("");
  if (kind == "appstore" || kind == "app_store") {
    out["channel"] = "app_store";
  } else if (kind == "play" || kind == "testflight") {
    out["channel"] = kind;
  } else {
    out["channel"] = "direct";
  }
  return out;
}

std::string SupportTickets::newRequestId() {
  std::string bytes = secureRandomBytes(16);
  // The version and variant bits are fixed and the rest stays random: 0xa7 in byte 6 becomes 0x47,
  // and 0xff in byte 8 becomes 0xbf.
  bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3f) | 0x80);
  std::string out;
  char hex[3];
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    // Without the cast to unsigned char, a byte such as 0xbf could be sign-extended to ffffffbf,
    // and the three-character buffer would keep only "ff".
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
    out += hex;
  }
  return out;
}

std::string SupportTickets::fallbackText(const std::string& categoryLabel,
                                         const std::string& message) {
  return fallbackText(categoryLabel, message, ClientIdentity::version().value_or(""),
                      ClientIdentity::installKind().value_or(""));
}

std::string SupportTickets::fallbackText(const std::string& categoryLabel,
                                         const std::string& message, const std::string& version,
                                         const std::string& installKind) {
  // Plain text for sending the message by another route. The version is kept whole here, build
  // part included, and an empty version or install kind is left out together with its separator.
  std::string out = categoryLabel + ": " + trimAscii(message) + "\n\nQuelvoVPN";
  if (!version.empty()) out += " " + version;
  out += " (linux";
  if (!installKind.empty()) out += ", " + installKind;
  out += ")";
  return out;
}

std::optional<std::string> SupportTickets::ticketFromPayload(
    const std::optional<std::string>& payload) {
  // rfind with position 0 tests only the start of the payload, so a prefix further in does not
  // match.
  if (!payload || payload->rfind(kSupportTicketPrefix, 0) != 0) return std::nullopt;
  // Spaces are allowed after the prefix but not before it: "support_ticket: S123456 " gives
  // "S123456".
  std::string rest = trimAscii(payload->substr(std::string_view(kSupportTicketPrefix).size()));
  if (!validNumber(rest)) return std::nullopt;
  return rest;
}

}  // namespace quelvo
