#include "services/my_api/account_deletion_gateway.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "services/my_api/account_deletion_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

constexpr const char* kEnrollStartPath = "/account/oauth-identity/enroll/start";
constexpr const char* kReauthStartPath = "/account/delete/reauth/start";
constexpr const char* kStatusPath = "/account/delete/reauth/status?challenge_id=";
constexpr const char* kEnrollCompletePath = "/account/oauth-identity/enroll/complete";
constexpr const char* kReauthCompletePath = "/account/delete/reauth/complete";

// The failures the gateway makes itself carry the bare code; the flow shows only codes.
template <class T = Nothing>
DataOrFailure<T> bareFailure(const char* code) {
  return DataOrFailure<T>::failure(UserText::of(code), {}, code);
}

template <class T>
DataOrFailure<T> parsedOrUnavailable(DataOrFailure<T> parsed) {
  if (parsed.isSuccess()) return parsed;
  return bareFailure<T>(deletion_code::kConfirmationUnavailable);
}

bool textIs(const json& object, std::string_view key, std::string_view wanted) {
  const json* v = object.is_object() ? jsonMember(object, key) : nullptr;
  return v && v->is_string() && v->get_ref<const std::string&>() == wanted;
}

Task<DataOrFailure<json>> send(std::string path, AccountDeletionSession session,
                               std::optional<json> body) {
  ConfirmationRequestArgs args{.body = std::move(body), .method = "POST"};
  if (!args.body) args.method = "GET";
  Task<DataOrFailure<json>> sending =
      AccountDeletionApi::accountConfirmationRequest(std::move(path), std::move(session), args);
  co_return co_await sending;
}

Task<DataOrFailure<AccountDeletionConfirmation>> capabilityAfterFreshToken() {
  try {
    Task<void> freshening = MyAPI::ensureFreshToken();
    co_await freshening;
  } catch (const std::exception&) {
    // The capability request itself tells whether the session still holds.
  }
  Task<DataOrFailure<AccountDeletionConfirmation>> asking =
      AccountDeletionApi::getDeletionConfirmation();
  co_return co_await asking;
}

Task<DataOrFailure<AccountDeletionChallenge>> startChallenge(bool enroll, std::string language) {
  const AccountDeletionSession session = AccountDeletionApi::accountDeletionSession();
  if (session.clientId.empty() || session.sid.empty())
    co_return bareFailure<AccountDeletionChallenge>(deletion_code::kSessionConfirmationRequired);
  Task<DataOrFailure<json>> sending = send(enroll ? kEnrollStartPath : kReauthStartPath, session,
                                           json{{"language", std::move(language)}});
  const DataOrFailure<json> reply = co_await sending;
  if (!reply.isSuccess()) co_return reply.as<AccountDeletionChallenge>();
  co_return parsedOrUnavailable(AccountDeletionChallenge::fromJson(*reply.value(), enroll));
}

Task<DataOrFailure<AccountDeletionStatus>> challengeStatus(AccountDeletionChallenge challenge) {
  Task<DataOrFailure<json>> sending =
      send(kStatusPath + encodeUriSegment(challenge.challengeId),
           AccountDeletionApi::accountDeletionSession(), std::nullopt);
  const DataOrFailure<json> reply = co_await sending;
  if (!reply.isSuccess()) co_return reply.as<AccountDeletionStatus>();
  co_return parsedOrUnavailable(AccountDeletionStatus::fromJson(*reply.value(), challenge.purpose));
}

Task<DataOrFailure<Nothing>> completeEnrollment(AccountDeletionChallenge challenge,
                                                std::string code) {
  Task<DataOrFailure<json>> sending =
      send(kEnrollCompletePath, AccountDeletionApi::accountDeletionSession(),
           json{{"challenge_id", challenge.challengeId}, {"email_code", std::move(code)}});
  const DataOrFailure<json> reply = co_await sending;
  if (!reply.isSuccess()) co_return reply.as<Nothing>();
  const json* enrolled = jsonMember(*reply.value(), "enrolled");
  if (!enrolled || *enrolled != json(true) ||
      !textIs(*reply.value(), "next", "start_new_delete_confirmation"))
    co_return bareFailure(deletion_code::kConfirmationUnavailable);
  co_return DataOrFailure<Nothing>::data();
}

// The grant reply: for a deletion, alive 1 to 120 s, and a well-formed grant.
std::optional<std::string> usableGrant(const json& data) {
  const json* expires = jsonMember(data, "expires_in");
  const json* grant = jsonMember(data, "deletion_grant");
  if (!textIs(data, "purpose", kDeletionPurposeDelete) || !expires ||
      !expires->is_number_integer() || !grant || !grant->is_string())
    return std::nullopt;
  if (expires->is_number_unsigned() &&
      expires->get<uint64_t>() > static_cast<uint64_t>(kDeletionGrantLifetimeLimit))
    return std::nullopt;
  const int64_t seconds = expires->get<int64_t>();
  if (seconds < 1 || seconds > kDeletionGrantLifetimeLimit) return std::nullopt;
  if (!isDeletionGrant(grant->get_ref<const std::string&>())) return std::nullopt;
  return grant->get<std::string>();
}

Task<DataOrFailure<Nothing>> deleteWith(std::optional<AccountDeletionChallenge> challenge,
                                        AccountDeletionConfirmation confirmation,
                                        std::optional<std::string> password,
                                        AccountDeletionSession session) {
  DeleteAccountArgs args{.deletionGrant = std::nullopt, .password = std::move(password)};
  if (challenge) {
    Task<DataOrFailure<json>> sending =
        send(kReauthCompletePath, session, json{{"challenge_id", challenge->challengeId}});
    const DataOrFailure<json> reply = co_await sending;
    if (!reply.isSuccess()) co_return reply.as<Nothing>();
    args.deletionGrant = usableGrant(*reply.value());
    if (!args.deletionGrant) co_return bareFailure(deletion_code::kConfirmationRequired);
  }
  Task<DataOrFailure<Nothing>> deleting =
      AccountDeletionApi::deleteAccount(std::move(confirmation), std::move(session), args);
  co_return co_await deleting;
}

}  // namespace

Task<DataOrFailure<AccountDeletionConfirmation>> AccountDeletionApiGateway::capability() {
  return capabilityAfterFreshToken();
}

Task<DataOrFailure<AccountDeletionChallenge>> AccountDeletionApiGateway::start(
    bool enroll, std::string language) {
  return startChallenge(enroll, std::move(language));
}

Task<DataOrFailure<AccountDeletionStatus>> AccountDeletionApiGateway::status(
    AccountDeletionChallenge challenge) {
  return challengeStatus(std::move(challenge));
}

Task<DataOrFailure<Nothing>> AccountDeletionApiGateway::enroll(AccountDeletionChallenge challenge,
                                                               std::string code) {
  return completeEnrollment(std::move(challenge), std::move(code));
}

Task<DataOrFailure<Nothing>> AccountDeletionApiGateway::deleteAccount(
    std::optional<AccountDeletionChallenge> challenge, AccountDeletionConfirmation confirmation,
    std::optional<std::string> password, AccountDeletionSession session) {
  return deleteWith(std::move(challenge), std::move(confirmation), std::move(password),
                    std::move(session));
}

}  // namespace quelvo
