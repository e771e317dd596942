/*
 * Holds the signed-in account's companies, invitations, grants and notifications, and decides when
 * to read them again. start, the timer, a return to the foreground, an account change, a backoff
 * reset and unknown services all lead to refresh, which keeps one load running at a time. _load
 * requests the four lists together and publishes them only if all are readable and the account
 * revision is unchanged; otherwise it records an error. An account change empties everything at
 * once, so a late answer for the previous account finds its revision outdated and is dropped.
 */
#include "features/business/business_state.h"

#include <vector>

#include "channels/plugin_registry.h"
#include "features/business/business_errors.h"
#include "foundation/json_util.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_api/my_api.h"
#include "services/my_api/uri_component.h"

namespace quelvo {
namespace {

// The order is a contract with _load, which assigns the replies by index and treats index 3 as the
// notifications.
constexpr const char* kListPaths[] = {"/organizations", "/me/invitations", "/me/vpn-grants",
                                      "/me/notifications"};
constexpr const char* kMalformedList = "Company list unreadable";

BusinessState*& businessStateSlot() {
  static BusinessState* state = nullptr;
  return state;
}

WallTime systemNow() { return scheduler().wallNow(); }

std::optional<AppLifecycleState> toolkitLifecycle() {
  if (auto lifecycle = platformService<AppLifecycle>()) return lifecycle->state();
  return std::nullopt;
}

using FirstFailure = std::shared_ptr<std::optional<BusinessFailure>>;

// One list request; the failure that ends first is the load's.
Task<BusinessReply> listRequest(std::string path, FirstFailure first) {
  Task<BusinessReply> call = BusinessApi::businessRequest(std::move(path));
  BusinessReply reply = co_await call;
  // The four requests share first, so only the earliest failure to finish is kept, whatever its
  // place in the list.
  if (!reply.isSuccess() && !first->has_value()) *first = *reply.failure;
  co_return reply;
}

// The objects of "items" (absent: none); nothing when "items" is there but no list.
std::optional<std::vector<nlohmann::json>> itemsOf(const nlohmann::json& reply,
                                                   bool needsDataObject) {
  std::vector<nlohmann::json> out;
  const nlohmann::json* items = jsonMember(reply, "items");
  if (items == nullptr || items->is_null()) return out;
  if (!items->is_array()) return std::nullopt;
  for (const nlohmann::json& item : *items) {
    // A single bad entry is skipped and does not fail the list; only an "items" that is not an
    // array does.
    if (!item.is_object()) continue;
    if (needsDataObject) {
      const nlohmann::json* data = jsonMember(item, "data");
      if (data == nullptr || !data->is_object()) continue;
    }
    out.push_back(item);
  }
  return out;
}

std::optional<std::string> textMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = jsonMember(object, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return jsonText(*value);
}

}  // namespace

std::function<WallTime()> BusinessState::clock = systemNow;
std::function<std::optional<AppLifecycleState>()> BusinessState::lifecycle = toolkitLifecycle;

BusinessState& BusinessState::instance() {
  if (businessStateSlot() == nullptr) businessStateSlot() = new BusinessState();
  return *businessStateSlot();
}

void BusinessState::resetForTest() {
  if (BusinessState* old = businessStateSlot()) {
    // Loads of the old instance may still be waiting: it is retired, never freed.
    old->stop();
    // Dropping the subscriptions stops account and backoff changes from reaching the retired
    // instance.
    old->revisionSub_.reset();
    old->backoffSub_.reset();
    *old->alive_ = false;
    // Kept reachable for the rest of the process (a leak checker sees it as held, not lost).
    static auto* retired = new std::vector<BusinessState*>();
    retired->push_back(old);
    businessStateSlot() = nullptr;
  }
  clock = systemNow;
  lifecycle = toolkitLifecycle;
}

BusinessState::BusinessState() {
  revisionSub_ = MyAPI::accountRevision().addListener([this] { _onAccountChanged(); });
  backoffSub_ = ApiBackoff::instance().changes().addListener([this] { _onBackoffReset(); });
}

BusinessState::~BusinessState() = default;

void BusinessState::start() {
  started = true;
  // A repeated start keeps the existing timer but still asks for a refresh when signed in.
  if (!timerSet_) {
    timerSet_ = true;
    timer_ = scheduler().periodic(kBusinessRefreshInterval, [this] {
      // Asked at every tick, since sign-in, company, foreground and backoff can all change between
      // ticks.
      if (MyAPI::auth() && _readsInBackground() && _inFront() && ApiBackoff::instance().allow()) {
        _backgroundRefresh();
      }
    });
  }
  if (MyAPI::auth()) _deferredRefresh();
}

void BusinessState::stop() {
  timer_.cancel();
  // Lets a later start create the timer again. started stays true, so an account change after stop
  // still triggers a load.
  timerSet_ = false;
}

Task<void> BusinessState::refresh() {
  if (inFlight) return *inFlight;
  Task<void> load = _load();
  // A load that finished without waiting has already reset inFlight. Storing it now would hand
  // that finished task to every later refresh, and nothing would load again until an account
  // change.
  if (!load.done()) inFlight = load;
  return load;
}

Task<void> BusinessState::refreshAfterChange() {
  // The running load may have read the lists before the change was made, so joining it is not
  // enough: it is awaited and another refresh follows. Several callers waiting here can share that
  // next load.
  if (inFlight) {
    const Task<void> running = *inFlight;
    co_await running;
  }
  Task<void> again = refresh();
  co_await again;
}

Task<void> BusinessState::_load() {
  // Taken before the requests go out and compared after them, which ties the answers to the
  // account that asked.
  const int64_t revision = MyAPI::accountRevision().value();
  const NoticeOrigin origin = NoticeOrigin::capture();
  const int64_t serial = ++loadSerial;
  const std::shared_ptr<bool> alive = alive_;
  loading = true;
  notifyListeners();

  const FirstFailure first = std::make_shared<std::optional<BusinessFailure>>();
  std::vector<Task<BusinessReply>> calls;
  for (const char* path : kListPaths) calls.push_back(listRequest(path, first));
  Task<std::vector<BusinessReply>> all = whenAll(std::move(calls));
  const std::vector<BusinessReply> replies = co_await all;
  // A retired instance stops here, before it changes its state or notifies listeners.
  if (!*alive) co_return;
  const bool current = MyAPI::accountRevision().value() == revision;

  std::vector<std::vector<nlohmann::json>> lists;
  if (!first->has_value()) {
    // Runs only when all four requests succeeded, so each reply has data. The lists are collected
    // aside first; if the third is malformed, the first two are not published either.
    for (size_t i = 0; i < replies.size() && !first->has_value(); ++i) {
      auto items = itemsOf(*replies[i].data, i == 3);
      if (!items) {
        *first = BusinessFailure::format(kMalformedList);
      } else {
        lists.push_back(std::move(*items));
      }
    }
  }
  // Leaves loading and inFlight alone: _onAccountChanged has already reset them, and they may now
  // belong to the new account's load.
  if (!current) co_return;

  if (!first->has_value()) {
    lastLoadedAt = clock();
    organizations = std::move(lists[0]);
    invitations = std::move(lists[1]);
    grants = std::move(lists[2]);
    notifications = std::move(lists[3]);
    unsupported = false;
    loaded = true;
    available = true;
    error.reset();
    errorOrigin.reset();
  } else {
    const BusinessFailure& failure = **first;
    // Only the flag drops here. After a network error the lists from the last good load remain,
    // and the error stands beside them.
    loaded = false;
    // A damaged answer (truncated, HTML, empty) after this account's lists came once is a failed
    // read, not a server without companies: what is shown stays and the next refresh tries again.
    const bool damagedAnswer = failure.kind == BusinessFailureKind::format && available;
    unsupported = BusinessErrors::isUnsupported(failure) && !damagedAnswer;
    if (unsupported) {
      available = false;
      // The event is sent once per account revision, however often the load is repeated against
      // such a server.
      if (unsupportedReportedRevision != revision) {
        unsupportedReportedRevision = revision;
        nlohmann::ordered_json props = {{"section", "availability"}, {"reason", "unsupported"}};
        if (failure.status) props["status"] = *failure.status;
        BusinessErrors::record("business_error_shown", props);
      }
      organizations.clear();
      invitations.clear();
      grants.clear();
      notifications.clear();
      stop();
    }
    error = failure.text();
    errorOrigin = origin;
    errorSerial = serial;
  }
  loading = false;
  // Reset before the listeners run, so one that calls refresh from its callback starts a new load
  // and does not get this one back.
  inFlight.reset();
  notifyListeners();
}

void BusinessState::_onAccountChanged() {
  organizations.clear();
  invitations.clear();
  grants.clear();
  notifications.clear();
  loaded = false;
  unsupported = false;
  available = false;
  loading = false;
  error.reset();
  errorOrigin.reset();
  // Forgets the old account's load without cancelling it, so the next refresh starts a new one and
  // does not join it.
  inFlight.reset();
  lastLoadedAt.reset();
  askedServiceIds.clear();
  const bool signedIn = MyAPI::auth();
  if (!signedIn) stop();
  notifyListeners();
  if (started && signedIn) _deferredRefresh();
}

void BusinessState::_onBackoffReset() {
  if (started && MyAPI::auth() && _readsInBackground() && _inFront()) _backgroundRefresh();
}

void BusinessState::_deferredRefresh() {
  // The posted call can run after resetForTest has retired this instance; the shared flag turns it
  // into a no-op.
  const std::shared_ptr<bool> alive = alive_;
  scheduler().post([this, alive] {
    if (!*alive) return;
    spawn(refresh(), "company refresh");
  });
}

void BusinessState::_backgroundRefresh() {
  const std::shared_ptr<bool> alive = alive_;
  scheduler().post([this, alive] {
    if (!*alive) return;
    Task<void> refreshing = ClientDiagnostics::background([this] { return refresh(); });
    spawn(refreshing, "company background refresh");
  });
}

bool BusinessState::_inFront() const {
  const std::optional<AppLifecycleState> state = lifecycle ? lifecycle() : std::nullopt;
  // An unknown state counts as being in front, so a platform without a lifecycle service still
  // refreshes.
  return !state || *state == AppLifecycleState::resumed;
}

void BusinessState::resumed() {
  if (started && MyAPI::auth() && !unsupported &&
      resumeReads(hasCompany(), lastLoadedAt, clock())) {
    _backgroundRefresh();
  }
}

bool BusinessState::resumeReads(bool hasCompany, std::optional<WallTime> lastLoadedAt,
                                WallTime now) {
  // Without a successful load for this account there is no age to compare, so the read goes ahead.
  // Otherwise it is due from the moment the period is exactly reached.
  if (!lastLoadedAt) return true;
  const auto period = hasCompany ? kBusinessResumeWithCompany : kBusinessResumeWithoutCompany;
  return now - *lastLoadedAt >= period;
}

void BusinessState::corporateServicesSeen(const std::vector<std::string>& serviceIds) {
  if (!started || !MyAPI::auth() || unsupported) return;
  std::vector<std::string> unknown;
  for (const std::string& id : serviceIds) {
    // Skips services that a grant already covers and those asked about before. Without
    // askedServiceIds, a service the server never lists would start a refresh each time it is
    // seen.
    if (organizationForService(id) || askedServiceIds.count(id) != 0) continue;
    if (std::find(unknown.begin(), unknown.end(), id) == unknown.end()) unknown.push_back(id);
  }
  if (unknown.empty()) return;
  // Recorded before the refresh runs and kept even if that fails; only an account change empties
  // the set.
  askedServiceIds.insert(unknown.begin(), unknown.end());
  _backgroundRefresh();
}

// A company to follow, or a failed load to try again (the backend was away at start, say).
bool BusinessState::_readsInBackground() const {
  return hasCompany() || (!loaded && !unsupported && error.has_value());
}

bool BusinessState::hasCompany() const { return !organizations.empty() || !grants.empty(); }

// A successful load is enough to show the entry, even with empty lists; lists kept from earlier
// count as well. An unsupported server hides it in every case.
bool BusinessState::entryVisible() const {
  return !unsupported &&
         (available || !grants.empty() || !organizations.empty() || !invitations.empty());
}

namespace {

Task<BusinessReply> patchReplyRead(const std::string& notificationId) {
  // The id becomes one path segment, so a "/" or "?" inside it must be encoded or it would change
  // the address.
  return BusinessApi::businessRequest("/me/notifications/" + encodeUriComponent(notificationId),
                                      "PATCH", nlohmann::json{{"read", true}});
}

bool businessReplyRead(const nlohmann::json& n) {
  const nlohmann::json* data = jsonMember(n, "data");
  const nlohmann::json* read = data ? jsonMember(*data, "read") : nullptr;
  // A missing or non-boolean "read" counts as unread, so a malformed notification raises the count
  // and is not silently hidden.
  return read && read->is_boolean() && read->get<bool>();
}

}  // namespace

int BusinessState::unreadReplies() const {
  int count = 0;
  for (const nlohmann::json& n : notifications)
    if (!businessReplyRead(n)) ++count;
  return count;
}

// Returns the first grant whose nested service id matches, or null. The pointer leads into grants,
// so it must not be kept across a wait: the next load or an account change replaces that list.
const nlohmann::json* BusinessState::_grantFor(const std::string& serviceId) const {
  for (const nlohmann::json& grant : grants) {
    const nlohmann::json* vpn = jsonMember(grant, "vpn");
    if (vpn == nullptr || !vpn->is_object()) continue;
    const nlohmann::json* data = jsonMember(*vpn, "data");
    if (data == nullptr || !data->is_object()) continue;
    if (textMember(*data, "service_id") == serviceId) return &grant;
  }
  return nullptr;
}

std::optional<std::string> BusinessState::organizationForService(
    const std::string& serviceId) const {
  const nlohmann::json* grant = _grantFor(serviceId);
  return grant ? textMember(*grant, "organization_id") : std::nullopt;
}

std::optional<std::string> BusinessState::companyForService(const std::string& serviceId) const {
  const nlohmann::json* grant = _grantFor(serviceId);
  return grant ? textMember(*grant, "company_name") : std::nullopt;
}

std::optional<SpeedLimitValue> BusinessState::speedLimitForService(
    const std::string& serviceId) const {
  const nlohmann::json* grant = _grantFor(serviceId);
  return grant ? speedLimitOfGrant(*grant) : std::nullopt;
}

std::optional<SpeedLimitValue> BusinessState::speedLimitOfGrant(const nlohmann::json& grant) {
  const nlohmann::json* vpn = jsonMember(grant, "vpn");
  const nlohmann::json* data = vpn ? jsonMember(*vpn, "data") : nullptr;
  // The order is the precedence: the grant's own values come before those nested under its VPN. A
  // candidate that is missing or does not parse is passed over, so a malformed "speed_limit" still
  // lets "effective" answer.
  for (const nlohmann::json* candidate :
       {jsonMember(grant, "speed_limit"), jsonMember(grant, "effective"),
        vpn ? jsonMember(*vpn, "speed_limit") : nullptr,
        data ? jsonMember(*data, "effective_speed_limit") : nullptr}) {
    if (candidate == nullptr) continue;
    if (auto limit = SpeedLimitValue::tryParse(*candidate)) return limit;
  }
  return std::nullopt;
}

Task<BusinessReply> BusinessState::markReplyRead(std::string notificationId) {
  Task<BusinessReply> patch = patchReplyRead(notificationId);
  const BusinessReply reply = co_await patch;
  // A failed patch returns at once and leaves the lists as they are, so the reply stays unread
  // here.
  if (!reply.isSuccess()) co_return reply;
  // The unread count comes from the reloaded list and not from a local edit. If the reload fails,
  // the caller still gets the successful patch reply, and the failure appears only in error.
  Task<void> reload = refreshAfterChange();
  co_await reload;
  co_return reply;
}

}  // namespace quelvo
