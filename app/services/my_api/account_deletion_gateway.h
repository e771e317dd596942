#pragma once
// What the deletion flow asks of the backend, as an interface so the flow can be driven by a fake;
// AccountDeletionApiGateway is the real one over AccountDeletionApi. Stateless: every call reads
// the identity it is bound to (or is handed it) when it is made.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/account_deletion.h"
#include "services/my_api/data_or_failure.h"

namespace quelvo {

inline constexpr int64_t kDeletionGrantLifetimeLimit = 120;

class AccountDeletionGateway {
 public:
  virtual ~AccountDeletionGateway() = default;
  // Which proof the backend wants, after refreshing a token about to lapse.
  virtual Task<DataOrFailure<AccountDeletionConfirmation>> capability() = 0;
  // A browser confirmation: an enrolment of a provider identity, or a deletion re-authentication.
  virtual Task<DataOrFailure<AccountDeletionChallenge>> start(bool enroll,
                                                              std::string language) = 0;
  virtual Task<DataOrFailure<AccountDeletionStatus>> status(AccountDeletionChallenge challenge) = 0;
  // Completes an enrolment with the code the backend sent by e-mail.
  virtual Task<DataOrFailure<Nothing>> enroll(AccountDeletionChallenge challenge,
                                              std::string code) = 0;
  // Deletes the account: with a challenge, its deletion grant first.
  virtual Task<DataOrFailure<Nothing>> deleteAccount(
      std::optional<AccountDeletionChallenge> challenge, AccountDeletionConfirmation confirmation,
      std::optional<std::string> password, AccountDeletionSession session) = 0;
};

class AccountDeletionApiGateway : public AccountDeletionGateway {
 public:
  Task<DataOrFailure<AccountDeletionConfirmation>> capability() override;
  Task<DataOrFailure<AccountDeletionChallenge>> start(bool enroll, std::string language) override;
  Task<DataOrFailure<AccountDeletionStatus>> status(AccountDeletionChallenge challenge) override;
  Task<DataOrFailure<Nothing>> enroll(AccountDeletionChallenge challenge,
                                      std::string code) override;
  Task<DataOrFailure<Nothing>> deleteAccount(std::optional<AccountDeletionChallenge> challenge,
                                             AccountDeletionConfirmation confirmation,
                                             std::optional<std::string> password,
                                             AccountDeletionSession session) override;
};

}  // namespace quelvo
