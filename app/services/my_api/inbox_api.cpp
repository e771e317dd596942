// InboxApi: the inbox calls: the two feeds, the marks of one entry and mark-all-read. Every one
// fails soft (nothing) and leaves only a throttled debug line.
#include "services/my_api/inbox_api.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {

constexpr Logger kInboxCallLog("Inbox");
constexpr auto kInboxFetchReceiveTimeout = std::chrono::seconds(15);
// Bounds sending and receiving for marks and for hiding; the hidden list uses it for sending only.
constexpr auto kInboxMarkTimeout = std::chrono::seconds(10);
constexpr auto kInboxReadAllReceiveTimeout = std::chrono::seconds(15);

// Fetches either feed; path, listKey and Record are what differ. A caller that passes its own
// scope gets a strict reading, where a missing list or count refuses the whole answer. Without one
// the current account is captured, a missing list counts as empty and a missing count is worked
// out from the items.
template <class Record>
Task<std::optional<InboxFeedAnswer<Record>>> inboxFetch(std::string path, QueryParameters query,
                                                        const char* listKey,
                                                        std::optional<AccountRequestScope> given,
                                                        const char* logName) {
  using Answer = InboxFeedAnswer<Record>;
  const bool strict = given.has_value();
  try {
    // Signed out and without a given scope there is no account to ask for, so no request is made.
    if (!given && !MyAPI::_accessToken()) co_return std::nullopt;
    const AccountRequestScope scope = given ? *given : MyAPI::captureAccountRequestScope();
    if (!scope.isCurrent()) co_return std::nullopt;
    CallerRequestArgs args;
    args.acceptHttpStatus = true;
    args.queryParameters = std::move(query);
    args.receiveTimeout = kInboxFetchReceiveTimeout;
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + path, scope, std::move(args));
    const HttpResponse response = co_await sent;
    if (response.status != 200) co_return std::nullopt;
    const nlohmann::json& body = withinJsonDepth(response.data());
    const nlohmann::json* data = jsonMember(body, "data");
    if (data == nullptr || !data->is_object()) co_return std::nullopt;
    // The account may have changed during the wait; an answer fetched for the earlier one must not
    // be handed on.
    if (!scope.isCurrent()) co_return std::nullopt;
    const nlohmann::json* list = jsonMember(*data, listKey);
    const nlohmann::json* unread = jsonMember(*data, "unread");
    // Only a JSON integer counts as given: 3.0 or "3" is treated like a missing count.
    const bool unreadGiven = unread != nullptr && unread->is_number_integer();
    if (strict &&
        (list == nullptr || !list->is_array() || !unreadGiven || unread->get<int64_t>() < 0)) {
      co_return std::nullopt;
    }
    Answer answer;
    // Read once, so all rows are judged against the same moment.
    const InboxTime now = scheduler().wallNow();
    if (list != nullptr && list->is_array()) {
      for (const auto& row : *list) {
        // A row that fromJson() refuses is left out without losing the others, in strict mode too.
        if (auto record = Record::fromJson(row, now)) answer.items.push_back(std::move(*record));
      }
    }
    if (unreadGiven) {
      answer.unread = unread->get<int64_t>();
    } else {
      // Three items of which one has readAt give 2. Rows dropped above are not counted.
      for (const auto& item : answer.items) answer.unread += item.readAt ? 0 : 1;
    }
    co_return answer;
  } catch (const std::exception& e) {
    kInboxCallLog.debug("{}: fetch failed: {}", logName, e.what());
  }
  co_return std::nullopt;
}

std::string inboxCurrentOwner() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

// Posts one mark and answers the unread count the server sends back. Nothing is also the result
// when a 200 answer lacks that count, so it does not prove that the mark was not made.
Task<std::optional<int64_t>> inboxMark(int64_t id, std::string path, std::string failure) {
  const int64_t revision = MyAPI::accountRevision().value();
  const std::string owner = inboxCurrentOwner();
  // Captures copies, because the guard is stored with the request as well as used here. Both
  // values must still match: if the revision goes from 4 to 5 during the wait, the answer is
  // dropped even with status 200.
  const RequestGuard guard = [revision, owner] {
    return MyAPI::accountRevision().value() == revision && inboxCurrentOwner() == owner;
  };
  const auto token = MyAPI::_accessToken();
  // The token is read after the revision and owner, so the guard is run once more here: an account
  // change between those reads ends the call before a token is sent.
  if (id <= 0 || !token || !guard()) co_return std::nullopt;
  try {
    Options options = MyAPI::_options();
    options.method = "POST";
    options.headers.set("Authorization", "Bearer " + *token);
    options.sendTimeout = kInboxMarkTimeout;
    options.receiveTimeout = kInboxMarkTimeout;
    options.validateStatus = acceptEveryStatus;
    // RequestExtras finds a value only under its exact type, so this has to be stored as a
    // RequestGuard; a bare lambda would not be found by get<RequestGuard>().
    options.extra.set(request_flag::kInboxOwnerGuard, guard);
    auto sent = MyAPI::_client().request(MyAPI::currentBase() + path, std::move(options));
    const HttpResponse response = co_await sent;
    if (!guard() || response.status != 200) co_return std::nullopt;
    const nlohmann::json& body = withinJsonDepth(response.data());
    const nlohmann::json* data = jsonMember(body, "data");
    const nlohmann::json* unread = data ? jsonMember(*data, "unread") : nullptr;
    if (unread == nullptr || !unread->is_number_integer()) co_return std::nullopt;
    co_return unread->get<int64_t>();
  } catch (const std::exception& e) {
    kInboxCallLog.debug("{}{}", failure, e.what());
  }
  co_return std::nullopt;
}

}  // namespace

Task<std::optional<AnnouncementsFeed>> InboxApi::fetchAnnouncements(
    std::string lang, std::optional<AccountRequestScope> accountScope) {
  return inboxFetch<Announcement>("/announcements", {{"lang", std::move(lang)}}, "announcements",
                                  std::move(accountScope), "announcements");
}

Task<std::optional<ServerNotificationsFeed>> InboxApi::fetchServerNotifications(
    std::optional<AccountRequestScope> accountScope) {
  return inboxFetch<ServerNotification>("/notifications", {}, "notifications",
                                        std::move(accountScope), "notifications");
}

// The action becomes part of the path, so only these three words pass; anything else answers
// nothing without a request.
Task<std::optional<int64_t>> InboxApi::touchAnnouncement(int64_t id, std::string action) {
  if (action != "read" && action != "clicked" && action != "dismissed") {
    return readyTask(std::optional<int64_t>());
  }
  return inboxMark(id, "/announcements/" + std::to_string(id) + "/" + action,
                   "announcements: " + action + " failed: ");
}

Task<std::optional<int64_t>> InboxApi::markServerNotificationRead(int64_t id) {
  return inboxMark(id, "/notifications/" + std::to_string(id) + "/read",
                   "notifications: read failed: ");
}

// Works for the caller's scope only, which is tested before sending and again after the wait. The
// scope is passed on without a move because that second test still needs it.
Task<std::optional<InboxReadAllReceipt>> InboxApi::markInboxAllRead(AccountRequestScope scope) {
  try {
    if (!scope.isCurrent() || !MyAPI::_accessToken()) co_return std::nullopt;
    CallerRequestArgs args;
    args.acceptHttpStatus = true;
    args.method = "POST";
    // The call has no parameters, but an empty JSON object is still sent as its body.
    args.data = RequestBody::ofJson(nlohmann::json::object());
    args.receiveTimeout = kInboxReadAllReceiveTimeout;
    auto sent = MyAPI::_callerAccountRequest(MyAPI::currentBase() + "/inbox/read-all", scope,
                                             std::move(args));
    const HttpResponse response = co_await sent;
    if (!scope.isCurrent() || response.status != 200) co_return std::nullopt;
    const nlohmann::json& body = withinJsonDepth(response.data());
    if (!body.is_object()) co_return std::nullopt;
    const nlohmann::json* data = jsonMember(body, "data");
    co_return data ? InboxReadAllReceipt::fromJson(*data) : std::nullopt;
  } catch (const std::exception& e) {
    kInboxCallLog.debug("read-all failed: {}", e.what());
  }
  co_return std::nullopt;
}

// Hides or restores one entry: "push", 7 and true post to "/inbox/push/7/hide". False covers
// refused arguments, a changed account, a failed request and any status but 200, so it does not
// prove that the server left the entry unchanged.
Task<bool> InboxApi::setInboxHidden(std::string kind, int64_t id, bool hidden, int64_t revision) {
  try {
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope(revision);
    // Checked before the path is built, since kind and id are placed in it.
    if (id <= 0 || (kind != "push" && kind != "announcement") || !scope.isCurrent())
      co_return false;
    AccountOptionsArgs args;
    args.sendTimeout = kInboxMarkTimeout;
    args.receiveTimeout = kInboxMarkTimeout;
    Options options = MyAPI::_accountOptions(scope, std::move(args));
    options.method = "POST";
    options.validateStatus = acceptEveryStatus;
    const std::string path =
        "/inbox/" + kind + "/" + std::to_string(id) + (hidden ? "/hide" : "/restore");
    auto sent = MyAPI::_client().request(MyAPI::currentBase() + path, std::move(options));
    const HttpResponse response = co_await sent;
    co_return scope.isCurrent() && response.status == 200;
  } catch (const std::exception& e) {
    kInboxCallLog.debug("inbox: {} failed: {}", hidden ? "hide" : "restore", e.what());
  }
  co_return false;
}

// Fetches one page of hidden entries for the account at the given revision. Page numbers go to the
// server unchecked.
Task<std::optional<HiddenInboxPage>> InboxApi::fetchHiddenInbox(int64_t revision, std::string lang,
                                                                int64_t page) {
  try {
    const AccountRequestScope scope = MyAPI::captureAccountRequestScope(revision);
    if (!scope.isCurrent()) co_return std::nullopt;
    AccountOptionsArgs args;
    args.sendTimeout = kInboxMarkTimeout;
    args.receiveTimeout = kInboxFetchReceiveTimeout;
    Options options = MyAPI::_accountOptions(scope, std::move(args));
    options.validateStatus = acceptEveryStatus;
    auto sent = MyAPI::_client().get(MyAPI::currentBase() + "/inbox/hidden", std::move(options),
                                     {{"lang", std::move(lang)}, {"page", std::to_string(page)}});
    const HttpResponse response = co_await sent;
    if (!scope.isCurrent() || response.status != 200) co_return std::nullopt;
    const nlohmann::json& body = withinJsonDepth(response.data());
    const nlohmann::json* data = jsonMember(body, "data");
    if (data == nullptr || !data->is_object()) co_return std::nullopt;
    const nlohmann::json* announcements = jsonMember(*data, "announcements");
    const nlohmann::json* notifications = jsonMember(*data, "notifications");
    // Both lists must be there, even if empty; one missing list refuses the page, whereas one bad
    // row below is merely skipped.
    if (announcements == nullptr || !announcements->is_array() || notifications == nullptr ||
        !notifications->is_array()) {
      co_return std::nullopt;
    }
    HiddenInboxPage out;
    const InboxTime now = scheduler().wallNow();
    for (const auto& row : *announcements) {
      if (auto a = Announcement::fromJson(row, now)) out.announcements.push_back(std::move(*a));
    }
    for (const auto& row : *notifications) {
      if (auto n = ServerNotification::fromJson(row, now))
        out.notifications.push_back(std::move(*n));
    }
    const nlohmann::json* more = jsonMember(*data, "has_more");
    // Only a JSON true counts: a missing value or the number 1 gives false, so a caller that pages
    // by hasMore stops there.
    out.hasMore = more != nullptr && more->is_boolean() && more->get<bool>();
    co_return out;
  } catch (const std::exception& e) {
    kInboxCallLog.debug("inbox: hidden list failed: {}", e.what());
  }
  co_return std::nullopt;
}

}  // namespace quelvo
