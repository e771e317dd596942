// The inbox on the fake backend: per token owner a list of announcements and of server
// notifications (rows as the backend writes them). GET "/announcements" and "/notifications"
// list them with their unread counts, the marks set "read_at" (or "dismissed"),
// POST "/inbox/read-all" marks everything read and answers a valid receipt, hide and restore move
// a row to and from the hidden lists, and GET "/inbox/hidden" pages them (announcements first).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace quelvo::fakes {

class FakeBackend;

struct InboxFakeOwner {
  nlohmann::json announcements = nlohmann::json::array();
  nlohmann::json notifications = nlohmann::json::array();
  nlohmann::json hiddenAnnouncements = nlohmann::json::array();
  nlohmann::json hiddenNotifications = nlohmann::json::array();
  int clicks = 0;
};

// Rows per page of the hidden list.
inline constexpr size_t kInboxFakeHiddenPage = 20;

struct InboxFakeData {
  std::mutex mu;
  std::map<std::string, InboxFakeOwner> byOwner;
  InboxFakeOwner& of(const std::string& owner);
};

// An announcement row with the keys the backend sends.
nlohmann::json inboxAnnouncementRow(int64_t id, const std::string& title,
                                    const std::string& publishedAt, bool read = false,
                                    const std::string& body = "");
nlohmann::json inboxNotificationRow(int64_t id, const std::string& title,
                                    const std::string& createdAt, bool read = false,
                                    const std::string& body = "");

struct FakeRequest;

// `ownerOf` names the owner of a request's bearer token ("" answers 401).
void installInboxRoutes(FakeBackend& backend, std::shared_ptr<InboxFakeData> data,
                        std::function<std::string(const FakeRequest&)> ownerOf);

}  // namespace quelvo::fakes
