#pragma once
// The last service history read, in memory for the whole process, so that the history page shows
// it at once when it is opened again in the same account and language. One entry at a time; any
// change of the account revision forgets it.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/service_history.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

class ServiceHistoryCache {
 public:
  using Items = std::shared_ptr<const std::vector<ServiceHistoryItem>>;

  // The stored list of this scope and language, or none (also whenever the scope is stale).
  static std::optional<Items> read(const AccountRequestScope& scope,
                                   const std::optional<std::string>& language);
  // Stores a copy while the scope is the current native session.
  static void write(const AccountRequestScope& scope, const std::optional<std::string>& language,
                    const std::vector<ServiceHistoryItem>& items);
  static void clear();

  // "<revision>|<owner>|<language>".
  static std::string _keyOf(const AccountRequestScope& scope,
                            const std::optional<std::string>& language);
  // Tests: empty, and listening again from the next write.
  static void resetForTest();
};

}  // namespace quelvo
