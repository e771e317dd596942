#pragma once
// The two inbox records the backend sends: announcements (news and offers for everyone, in the
// user's language) and server notifications (about the user's own account and services). Both
// are read from the backend's rows and from the cache rows they write themselves.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

using InboxTime = std::chrono::system_clock::time_point;

struct Announcement {
  int64_t id = 0;
  std::string slug;
  std::string kind = "news";
  std::string importance = "normal";
  bool popup = false;
  std::string title;
  std::string body;
  InboxTime published{};
  std::string ctaLabel;
  std::string ctaUrl;
  std::optional<InboxTime> readAt;
  bool dismissed = false;

  bool operator==(const Announcement&) const = default;
  bool hasAction() const;
  // A copy with a new read time and/or dismissed flag; an absent argument keeps the old value.
  Announcement copyWith(std::optional<std::optional<InboxTime>> readAt,
                        std::optional<bool> dismissed = std::nullopt) const;
  // The twelve keys in order, times in UTC, "read_at" null while unread.
  nlohmann::ordered_json toJson() const;
  // Texts only from JSON strings; nothing without an integer id or a title. `now` stands in for
  // a missing or unreadable publication time.
  static std::optional<Announcement> fromJson(const nlohmann::json& row, InboxTime now);
  InboxTime sortTime() const { return published; }
};

struct ServerNotification {
  int64_t id = 0;
  std::optional<std::string> serviceId;
  std::string key;
  std::string title;
  std::string body;
  std::string payload;
  std::string category;
  InboxTime created{};
  std::optional<InboxTime> readAt;

  bool operator==(const ServerNotification&) const = default;
  ServerNotification copyWith(std::optional<std::optional<InboxTime>> readAt,
                              std::optional<bool> dismissed = std::nullopt) const;
  nlohmann::ordered_json toJson() const;
  // Texts are the text form of any value; nothing without an integer id, a title or a readable
  // creation time.
  static std::optional<ServerNotification> fromJson(const nlohmann::json& row, InboxTime now = {});
  InboxTime sortTime() const { return created; }
};

// One answer of a feed: its rows in order and the unread count.
template <class Record>
struct InboxFeedAnswer {
  std::vector<Record> items;
  int64_t unread = 0;
};

// One page of the hidden list.
struct HiddenInboxPage {
  std::vector<Announcement> announcements;
  std::vector<ServerNotification> notifications;
  bool hasMore = false;
};

using AnnouncementsFeed = InboxFeedAnswer<Announcement>;
using ServerNotificationsFeed = InboxFeedAnswer<ServerNotification>;

}  // namespace quelvo
