// PackageListApi: the location catalogue and its process-wide cache. The current test is repeated
// after every wait, so a fetch that outlives its account neither answers its caller nor reaches
// the cache.
#include "services/my_api/package_list_api.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/call_failures.h"
#include "services/my_api/call_support.h"
#include "services/shared_price_hint.h"

namespace quelvo {
namespace {

constexpr Logger kPackageListApiLog("API");

using Countries = std::vector<VpnCountry>;
using PackageListApiResult = DataOrFailure<Countries>;

// Replaced whole by every successful fetch, never emptied.
struct PackageListCache {
  // Null until the first successful fetch. `fresh` treats null and empty alike, so an empty
  // catalogue is stored here but neither peek hands it out.
  std::shared_ptr<const Countries> list;
  std::optional<MonoTime> fetchedAt;
  // Owner and revision of the scope that fetched `list`. The scoped peek compares them; the
  // unscoped peek ignores them.
  std::string owner;
  int64_t revision = 0;
};

PackageListCache& cache() {
  static PackageListCache* c = new PackageListCache();
  return *c;
}

PackageListApiResult packageListApiSuperseded() {
  return PackageListApiResult::expected(UserText::translated("promo_account_changed"),
                                        std::string(kAccountSuperseded));
}

// The limit is inclusive: with 120 s, a list aged exactly 120 s is still returned and one aged 121
// s is not. The result is a copy, so a caller may change it without touching the cached list.
std::optional<Countries> fresh(std::chrono::seconds limit) {
  const auto& c = cache();
  if (!c.list || c.list->empty() || !c.fetchedAt) return std::nullopt;
  if (scheduler().now() - *c.fetchedAt > limit) return std::nullopt;
  return Countries(*c.list);
}

// `firstTry` matters only for a signed-in request: the retry after a refresh goes out without the
// retryable flag. An anonymous request has no account options to carry the current test, so its
// guard is set by hand.
Options requestOptions(const AccountRequestScope& scope, bool anonymous, bool firstTry,
                       const std::function<bool()>& current) {
  if (anonymous) {
    Options options;
    options.extra.set(request_flag::kAccountOwnerGuard, RequestGuard(current));
    options.extra.setFlag(request_flag::kAnonymousCatalog);
    return options;
  }
  AccountOptionsArgs args;
  args.isCurrent = [current]() -> std::optional<bool> { return current(); };
  if (firstTry) args.extra.setFlag(request_flag::kAuthRetryable);
  return MyAPI::_accountOptions(scope, std::move(args));
}

// Sends at most two requests. The second happens only when a signed-in request gets a 401 and the
// refresh then succeeds; a second 401 ends the loop at the `firstTry` test.
Task<PackageListApiResult> fetch(AccountRequestScope scope, OwnerTest callerTest) {
  const bool anonymous = !scope.accessToken().has_value();
  // Both tests must hold. A missing `callerTest`, or one that answers nullopt, counts as current;
  // only an explicit false supersedes the fetch. Everything is captured by value because the test
  // is also handed to the request and the refresh.
  const std::function<bool()> current = [scope, anonymous, callerTest] {
    const bool owned = anonymous ? scope.isCurrentNativeSession() : scope.isCurrent();
    return owned && (!callerTest || callerTest().value_or(true));
  };
  if (!current()) co_return packageListApiSuperseded();

  for (bool firstTry = true;; firstTry = false) {
    std::optional<HttpResponse> response;
    // C++ forbids `co_await` inside a catch handler, and a 401 needs one for the refresh, so the
    // exception is kept here and handled after the block. Past the try, either `response` or
    // `error` is set.
    std::exception_ptr error;
    try {
      auto sent = MyAPI::_client().request(MyAPI::currentBase() + "/packages/full-list",
                                           requestOptions(scope, anonymous, firstTry, current));
      response = co_await sent;
    } catch (...) {
      rethrowIfCancelled();
      error = std::current_exception();
    }
    // Tested before looking at the outcome, so a 401 that belongs to a superseded account does not
    // start a refresh.
    if (!current()) co_return packageListApiSuperseded();

    if (response) {
      const nlohmann::json& body = response->data();
      const nlohmann::json* status = jsonMember(body, "status");
      const nlohmann::json* data = jsonMember(body, "data");
      // HTTP 200 is not enough: a 200 with status "error", or with "data" missing or not an array,
      // is a failure carrying the body's message. The null tests must precede the dereferences.
      if (response->status != 200 || status == nullptr || *status != "success" || data == nullptr ||
          !data->is_array()) {
        co_return PackageListApiResult::failure(bodyMessageOr(body, "unexpected_error"), *response);
      }
      Countries countries;
      try {
        // Parsed into a local before the cache is touched, so a record that throws leaves the
        // previous list in place.
        countries = readVpnCountries(RecordJson(*data));
      } catch (const std::exception& e) {
        co_return PackageListApiResult::failure(UserText::of(e.what()),
                                                failureCauseOf(std::current_exception()));
      }
      // There is no wait between the current test above and these writes, so list, time, owner and
      // revision all describe the same fetch. The list is copied because `countries` is still
      // needed for the hint, the log and the result.
      auto& c = cache();
      c.list = std::make_shared<const Countries>(countries);
      c.fetchedAt = scheduler().now();
      c.owner = scope.owner();
      c.revision = scope.expectedAccountRevision();
      SharedPriceHint::remember(countries);
      kPackageListApiLog.debug("package list: {} countries", countries.size());
      co_return PackageListApiResult::data(std::move(countries));
    }

    // `e` is used until the end of this pass, even after the refresh wait, so `error` has to stay
    // alive beside it.
    const HttpClientError* e = asHttpClientError(error);
    if (e == nullptr) co_return commerce::otherFailure<Countries>(error);
    // An absent status also differs from 401, so an error without a reply ends here with the
    // formatted message, while a 503, say, gets the message for its status.
    if (e->status() != std::optional<int>(401)) {
      co_return PackageListApiResult::failure(
          e->status() ? MyAPI::_getErrorMessage(*e->status()) : MyAPI::formatErrorForUser(error),
          *e);
    }
    if (anonymous)
      co_return PackageListApiResult::expected(
          UserText::translated("unauthorized_please_try_again"));
    if (!firstTry) {
      co_return PackageListApiResult::failure(UserText::translated("unauthorized_please_try_again"),
                                              *e);
    }
    RefreshOutcome outcome;
    try {
      auto refresh = call_support::refreshAfterRefused(e->request(), current);
      outcome = co_await refresh;
    } catch (const std::exception&) {
      outcome = RefreshOutcome{};
    }
    if (outcome.success) {
      // The refresh was another wait, so the account is tested again before the second request
      // goes out.
      if (!current()) co_return packageListApiSuperseded();
      continue;
    }
    // A refresh that failed because the account moved on is a superseded fetch, not a refusal.
    if (!current()) co_return packageListApiSuperseded();
    MyAPI::_finishDeferredAuthError(e, nullptr);
    co_return PackageListApiResult::expected(
        outcome.message ? *outcome.message : UserText::translated("unauthorized_please_try_again"));
  }
}

}  // namespace

Task<DataOrFailure<std::vector<VpnCountry>>> PackageListApi::getFullPackageList(
    PackageListArgs args) {
  AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  // `fetch` takes its arguments by value, so they live in its coroutine frame after this function
  // has returned.
  return fetch(std::move(scope), std::move(args.isCurrent));
}

std::optional<std::vector<VpnCountry>> PackageListApi::peekCachedFullPackageList(
    PackageListPeekArgs args) {
  const AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  const auto& c = cache();
  // Even a list fetched a second ago is withheld when the scope differs: one stored at revision 5
  // is not returned at revision 6.
  if (c.owner != scope.owner() || c.revision != scope.expectedAccountRevision())
    return std::nullopt;
  return fresh(kPackageListScopedFreshness);
}

std::optional<std::vector<VpnCountry>> PackageListApi::peekAnyCachedFullPackageList() {
  return fresh(kPackageListAnyFreshness);
}

// Resets the list along with its time, owner and revision, so both peeks return nullopt until the
// next successful fetch.
void PackageListApi::resetForTest() { cache() = PackageListCache(); }

}  // namespace quelvo
