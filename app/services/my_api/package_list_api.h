#pragma once
// The location catalogue ("/packages/full-list"): every country with its cities, packages and
// prices. Fetched for the signed-in account, or anonymously while nobody is signed in; the last
// good list is kept for the process and handed out as copies by two peeks. The scoped peek answers
// only the account and revision that fetched it; the unscoped one crosses accounts by design, so
// callers that belong to an account use the scoped one.
#include <optional>
#include <vector>

#include "foundation/task.h"
#include "models/vpn_package_model.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

inline constexpr auto kPackageListScopedFreshness = std::chrono::seconds(120);
inline constexpr auto kPackageListAnyFreshness = std::chrono::seconds(1800);

struct PackageListArgs {
  std::optional<AccountRequestScope> accountScope;  // captured at the call when absent
  OwnerTest isCurrent;
};

struct PackageListPeekArgs {
  std::optional<AccountRequestScope> accountScope;
};

class PackageListApi {
 public:
  // Anonymous when the scope holds no access token. A success replaces the whole cache.
  static Task<DataOrFailure<std::vector<VpnCountry>>> getFullPackageList(PackageListArgs args = {});
  // A non-empty list at most 120 s old fetched under the scope's owner and revision.
  static std::optional<std::vector<VpnCountry>> peekCachedFullPackageList(
      PackageListPeekArgs args = {});
  // A non-empty list at most 1,800 s old, whoever fetched it.
  static std::optional<std::vector<VpnCountry>> peekAnyCachedFullPackageList();

  static void resetForTest();
};

}  // namespace quelvo
