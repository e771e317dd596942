/*
 * Turns backend replies about account deletion into typed records and refuses a reply whose parts
 * are missing, of the wrong type or in conflict. The small JSON readers at the top return null or
 * an empty optional instead of throwing, so each fromJson() can gather its fields first and judge
 * them in one condition. A refused reply ends in unavailable(), except in the billing parser,
 * which lowers its complete flag. The browser link of a challenge passes text checks first and is
 * then resolved against the API base and compared with it again. The functions keep no state
 * between calls.
 */
#include "services/account_deletion.h"

#include <glib.h>

#include <array>
#include <memory>

#include "foundation/json_util.h"
#include "localization/translations.h"
#include "models/wire_name_table.h"
#include "services/my_api/access_token_owner.h"
#include "services/my_api/api_endpoint.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Length of a grant, and of a challenge id after its prefix: a full challenge id has 4 + 43 = 47
// characters.
constexpr size_t kIdTailLength = 43;
// In seconds. It bounds the lifetime in both the challenge and the status reply, so a larger
// number makes the whole reply fail.
constexpr int64_t kChallengeLifetimeLimit = 300;

struct CodeKey {
  const char* code;
  std::string_view key;
};

// Every code with its text key, the backend's fifteen first.
constexpr std::array<CodeKey, 18> kCodes = {{
    {deletion_code::kConfirmationUnavailable, TrKey("p05_confirmation_unavailable")},
    {deletion_code::kProviderConfirmationUnavailable,
     TrKey("p05_provider_confirmation_unavailable")},
    {deletion_code::kSessionConfirmationRequired, TrKey("p05_session_confirmation_required")},
    {deletion_code::kAccountIdentityChanged, TrKey("p05_account_identity_changed")},
    {deletion_code::kIdentityEnrollmentRequired, TrKey("p05_identity_enrollment_required")},
    {deletion_code::kConfirmationRequired, TrKey("p05_confirmation_required")},
    {deletion_code::kConfirmationRateLimited, TrKey("p05_confirmation_rate_limited")},
    {deletion_code::kAccountCodeDeliveryFailed, TrKey("p05_account_code_delivery_failed")},
    {deletion_code::kInvalidPayload, TrKey("p05_invalid_payload")},
    {deletion_code::kInvalidChallenge, TrKey("p05_invalid_challenge")},
    {deletion_code::kChallengeAlreadyUsed, TrKey("p05_challenge_already_used")},
    {deletion_code::kProviderConfirmationFailed, TrKey("p05_provider_confirmation_failed")},
    {deletion_code::kInvalidAccountCode, TrKey("p05_invalid_account_code")},
    {deletion_code::kIdentityEnrollmentConflict, TrKey("p05_identity_enrollment_conflict")},
    {deletion_code::kDeletionStatusUnavailable, TrKey("p05_deletion_status_unavailable")},
    {deletion_code::kConfirmationExpired, TrKey("p05_confirmation_expired")},
    {deletion_code::kConfirmationBrowserFailed, TrKey("p05_confirmation_browser_failed")},
    {deletion_code::kPasswordRejected, TrKey("p05_password_rejected")},
}};
// Counts from the front of kCodes, so the order of that table matters: a new backend code has to
// go before the three client codes, and this number and the array size grow with it.
constexpr size_t kBackendCodes = 15;

bool isIdCharacter(char c) { return g_ascii_isalnum(c) || c == '_' || c == '-'; }

bool isIdTail(std::string_view text) {
  if (text.size() != kIdTailLength) return false;
  for (char c : text)
    if (!isIdCharacter(c)) return false;
  return true;
}

// Returns null for an array, text or null value as well as for an absent key, so the readers below
// accept JSON of any shape.
const json* member(const json& object, std::string_view key) {
  return object.is_object() ? jsonMember(object, key) : nullptr;
}

bool textIs(const json& object, std::string_view key, std::string_view wanted) {
  const json* v = member(object, key);
  return v && v->is_string() && v->get_ref<const std::string&>() == wanted;
}

std::optional<std::string> textOf(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Keeps "absent or not a boolean" apart from false. Callers compare with an optional holding the
// wanted value, so a missing field matches neither true nor false.
std::optional<bool> boolOf(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// A JSON integer (not a float, text or boolean) within [low, high].
std::optional<int64_t> integerIn(const json& object, std::string_view key, int64_t low,
                                 int64_t high) {
  const json* v = member(object, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  // Compared as unsigned before the conversion, because a value above the int64_t range would not
  // survive it. The cast of high needs a bound that isn't negative; both callers pass 300.
  if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(high))
    return std::nullopt;
  const int64_t n = v->get<int64_t>();
  if (n < low || n > high) return std::nullopt;
  return n;
}

bool oneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
  for (std::string_view a : allowed)
    if (a == value) return true;
  return false;
}

template <class T>
DataOrFailure<T> unavailable() {
  return deletionFailure<T>(deletion_code::kConfirmationUnavailable);
}

struct UriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriFree>;

// GLib hands out an IPv6 host without its brackets, hence the bare form of the address.
bool isLoopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

// A broken percent escape makes GLib return null, which becomes empty text here. The result is
// copied before the GLib buffer is freed.
std::string unescaped(std::string_view text) {
  gchar* raw = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  if (!raw) return {};
  std::string out = raw;
  g_free(raw);
  return out;
}

// The query of the browser link holds one pair: challenge_id=<the id>.
bool queryNamesOnly(std::string_view query, std::string_view challengeId) {
  // Separators are looked for in the raw text, before decoding. A second pair after "&" or ";" is
  // refused here, and so is a second "=" below, while an escaped separator stays part of the value
  // and fails the comparison with the id.
  if (query.find('&') != std::string_view::npos || query.find(';') != std::string_view::npos)
    return false;
  const size_t eq = query.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view value = query.substr(eq + 1);
  if (value.find('=') != std::string_view::npos) return false;
  // Both sides are compared after decoding. The test for an empty id matters because a broken
  // escape also decodes to empty text and would otherwise equal it.
  return unescaped(query.substr(0, eq)) == "challenge_id" && unescaped(value) == challengeId &&
         !challengeId.empty();
}

}  // namespace

// Searches only the first fifteen entries, so "password_rejected" gives false although it has a
// text.
bool isBackendDeletionCode(std::string_view code) {
  for (size_t i = 0; i < kBackendCodes; ++i)
    if (code == kCodes[i].code) return true;
  return false;
}

UserText deletionCodeText(std::string_view code) {
  for (const auto& c : kCodes)
    if (code == c.code) return UserText::translated(std::string(c.key));
  // An unknown code still gets a text, the one of "confirmation_unavailable".
  return UserText::translated(std::string(TrKey("p05_confirmation_unavailable")));
}

AccountDeletionSession AccountDeletionSession::of(int64_t revision,
                                                  const std::optional<std::string>& token) {
  // The revision is kept even without a readable token, so two signed-out states with different
  // revisions still differ.
  AccountDeletionSession session{revision, {}, {}};
  if (!token) return session;
  const std::optional<std::string> payload = jwtPayloadText(*token);
  if (!payload) return session;
  const json claims = parseJsonBounded(*payload);
  session.clientId = textOf(claims, "client_id").value_or("");
  session.sid = textOf(claims, "sid").value_or("");
  return session;
}

AccountDeletionBilling AccountDeletionBilling::fromJson(const json& data) {
  AccountDeletionBilling billing;
  const json* list = member(data, "subscriptions");
  if (!list || !list->is_array()) return billing;
  // Only a JSON true counts; an absent flag leaves the list incomplete.
  billing.complete = boolOf(data, "complete") == std::optional<bool>(true);
  for (const json& entry : *list) {
    const auto provider = textOf(entry, "provider");
    const auto renewal = textOf(entry, "renewal");
    if (provider && renewal && oneOf(*provider, {"apple", "googleplay", "site"}) &&
        oneOf(*renewal, {"on", "off", "unknown"})) {
      billing.subscriptions.push_back({*provider, *renewal});
    } else {
      // An entry that isn't understood is dropped and the list is marked incomplete for good. With
      // "site"/"on" and "site"/"paused", one subscription remains and complete is false.
      billing.complete = false;
    }
  }
  return billing;
}

namespace {

constexpr WireNameTable<AccountDeletionMode, 6> kModeWires{{
    {AccountDeletionMode::password, "password"},
    {AccountDeletionMode::legacyConfirmation, "legacy_confirmation"},
    {AccountDeletionMode::unavailable, "unavailable"},
    {AccountDeletionMode::sessionConfirmationRequired, "session_confirmation_required"},
    {AccountDeletionMode::identityEnrollmentRequired, "identity_enrollment_required"},
    {AccountDeletionMode::providerConfirmation, "provider_confirmation"},
}};

}  // namespace

std::string_view accountDeletionModeWireName(AccountDeletionMode mode) {
  return wireNameIn(kModeWires, mode).value_or("unavailable");
}

std::optional<AccountDeletionMode> accountDeletionModeFromWire(std::string_view name) {
  return wireMemberIn(kModeWires, name);
}

DataOrFailure<AccountDeletionConfirmation> AccountDeletionConfirmation::fromJson(const json& data) {
  using Result = DataOrFailure<AccountDeletionConfirmation>;
  const auto provider = textOf(data, "registration_provider");
  if (!provider || !oneOf(*provider, {"regular", "google", "apple"}))
    return unavailable<AccountDeletionConfirmation>();
  const bool regular = *provider == "regular";
  const json* confirmation = member(data, "deletion_confirmation");
  // Without this member the mode follows from the provider alone: "regular" uses the password,
  // "google" and "apple" the legacy confirmation, both without a grant.
  if (!confirmation) {
    return Result::data(
        {*provider,
         regular ? AccountDeletionMode::password : AccountDeletionMode::legacyConfirmation, false});
  }
  const std::optional<bool> grantRequired = boolOf(*confirmation, "grant_required");
  const json* version = member(*confirmation, "version");
  const auto wire = textOf(*confirmation, "mode");
  const auto mode = wire ? accountDeletionModeFromWire(*wire) : std::nullopt;
  // The version has to be the integer 1; 1.0 is a float in JSON terms and fails. If the
  // confirmation isn't an object, its lookups find nothing and it ends here too.
  if (!version || !version->is_number_integer() || version->get<int64_t>() != 1 || !grantRequired ||
      !mode)
    return unavailable<AccountDeletionConfirmation>();
  // The password mode and the regular provider imply each other. "google" with "password" is
  // refused, and so is "regular" with "provider_confirmation".
  if (regular != (*mode == AccountDeletionMode::password))
    return unavailable<AccountDeletionConfirmation>();
  if (*grantRequired &&
      (*mode == AccountDeletionMode::password || *mode == AccountDeletionMode::legacyConfirmation))
    return unavailable<AccountDeletionConfirmation>();
  // The two modes that go through the browser must also name the transport and proof this client
  // supports; other modes may leave them out.
  if ((*mode == AccountDeletionMode::identityEnrollmentRequired ||
       *mode == AccountDeletionMode::providerConfirmation) &&
      (!textIs(*confirmation, "transport", "purpose_bound_browser") ||
       !textIs(*confirmation, "proof", "new_provider_authorization_response")))
    return unavailable<AccountDeletionConfirmation>();
  return Result::data({*provider, *mode, *grantRequired});
}

DataOrFailure<AccountDeletionChallenge> AccountDeletionChallenge::fromJson(const json& data,
                                                                           bool enroll) {
  const auto id = textOf(data, "challenge_id");
  const auto expires = integerIn(data, "expires_in", 1, kChallengeLifetimeLimit);
  const char* purpose = enroll ? kDeletionPurposeEnroll : kDeletionPurposeDelete;
  const auto link = textOf(data, "launch_url");
  // The reply has to echo the purpose that was asked for, and the email code flag has to equal
  // enroll. An enrollment reply therefore can't pass as a deletion challenge. The lifetime starts
  // at 1, as a challenge that has already run out is of no use.
  if (!id || !isDeletionChallengeId(*id) || !expires || !textIs(data, "purpose", purpose) ||
      boolOf(data, "email_code_required") != std::optional<bool>(enroll) ||
      !textIs(data, "proof", "new_provider_authorization_response") || !link)
    return unavailable<AccountDeletionChallenge>();
  // Comes after the id check, because the link is matched against that id. The record keeps the
  // absolute address, not the relative link.
  auto uri = launchUri(*link, *id);
  if (!uri) return unavailable<AccountDeletionChallenge>();
  return DataOrFailure<AccountDeletionChallenge>::data({*id, std::move(*uri), purpose, *expires});
}

std::optional<std::string> AccountDeletionChallenge::launchUri(std::string_view link,
                                                               std::string_view challengeId) {
  return launchUri(link, challengeId, ApiEndpoint::primaryBase());
}

std::optional<std::string> AccountDeletionChallenge::launchUri(std::string_view link,
                                                               std::string_view challengeId,
                                                               const std::string& primaryBase) {
  // Checked first, since the resolved address takes its scheme and host from this base.
  if (!isDeletionChannelBase(primaryBase)) return std::nullopt;
  // "/api/" first: no scheme and no authority (so no user information either).
  if (link.rfind("/api/", 0) != 0 || link.find('#') != std::string_view::npos) return std::nullopt;
  const size_t question = link.find('?');
  // The raw path must match character for character, so dot segments or escapes in it are refused
  // before anything is resolved.
  if (question == std::string_view::npos || link.substr(0, question) != kDeletionBrowserPath)
    return std::nullopt;
  if (!queryNamesOnly(link.substr(question + 1), challengeId)) return std::nullopt;
  const std::string text(link);
  // With an explicit length this also fails on an embedded NUL, so c_str() below passes the whole
  // link and not a shortened one.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
  UriPtr base(g_uri_parse(primaryBase.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!base) return std::nullopt;
  // The link starts with a slash, so its path replaces the "/api" of the base and isn't appended
  // to it. The encoded flag keeps percent escapes as they were written.
  UriPtr resolved(g_uri_parse_relative(base.get(), text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!resolved) return std::nullopt;
  const auto same = [](const char* a, const char* b) {
    return a && b && g_ascii_strcasecmp(a, b) == 0;
  };
  // Confirms on the parsed result that scheme, host and port are still those of the base. A null
  // on either side counts as different.
  if (!same(g_uri_get_scheme(resolved.get()), g_uri_get_scheme(base.get())) ||
      !same(g_uri_get_host(resolved.get()), g_uri_get_host(base.get())) ||
      g_uri_get_port(resolved.get()) != g_uri_get_port(base.get()) ||
      g_uri_get_userinfo(resolved.get()) != nullptr ||
      g_uri_get_fragment(resolved.get()) != nullptr)
    return std::nullopt;
  gchar* out = g_uri_to_string(resolved.get());
  std::string uri = out ? out : "";
  g_free(out);
  if (uri.empty()) return std::nullopt;
  return uri;
}

DataOrFailure<AccountDeletionStatus> AccountDeletionStatus::fromJson(const json& data,
                                                                     std::string_view purpose) {
  // Zero is accepted here, unlike in a challenge: it reports an expired confirmation, which the
  // controller handles as such.
  const auto expires = integerIn(data, "expires_in", 0, kChallengeLifetimeLimit);
  const auto status = textOf(data, "status");
  if (!textIs(data, "purpose", purpose) || !expires || !status ||
      !oneOf(*status, {"created", "launched", "processing", "verified", "consumed", "failed"}))
    return unavailable<AccountDeletionStatus>();
  return DataOrFailure<AccountDeletionStatus>::data({*status, *expires});
}

bool AccountDeletionReceipt::confirmed(const json& reply) {
  if (!textIs(reply, "status", "success")) return false;
  // The outer status describes the request and the inner fields the account, so a bare success
  // without "deleted": true isn't a confirmation.
  const json* data = member(reply, "data");
  return data && data->is_object() && boolOf(*data, "deleted") == std::optional<bool>(true) &&
         textIs(*data, "status", "deleted");
}

bool isDeletionChallengeId(std::string_view text) {
  // The prefix test has to come first: substr(4) throws on a text shorter than four characters.
  return text.rfind("p05_", 0) == 0 && isIdTail(text.substr(4));
}

bool isDeletionGrant(std::string_view text) { return isIdTail(text); }

bool isDeletionChannelBase(const std::string& base) {
  UriPtr uri(g_uri_parse(base.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if (!scheme || !host || !*host) return false;
  const bool https = g_ascii_strcasecmp(scheme, "https") == 0;
  // Plain http passes only together with a loopback host; the scheme is compared without regard to
  // case.
  const bool loopbackHttp = g_ascii_strcasecmp(scheme, "http") == 0 && isLoopbackHost(host);
  // GLib returns an empty path, not null, when the address has none, so the string_view is valid.
  // "/api/" with a trailing slash is refused.
  return (https || loopbackHttp) && g_uri_get_userinfo(uri.get()) == nullptr &&
         g_uri_get_query(uri.get()) == nullptr && g_uri_get_fragment(uri.get()) == nullptr &&
         std::string_view(g_uri_get_path(uri.get())) == "/api";
}

}  // namespace quelvo
