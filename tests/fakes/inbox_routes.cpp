/*
 * Registers inbox handlers that work on JSON rows kept per owner. Each handler first resolves the
 * owner and answers 401 for an empty name, then takes the data's mutex and keeps it until its
 * answer is built. Marks edit rows in place, while hide and restore move whole rows between a
 * shown and a hidden array. Unread counts are computed from the shown rows at each request instead
 * of being stored, so they follow any change a test makes to the rows.
 */
#include "fakes/inbox_routes.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "fakes/fake_backend.h"
#include "fakes/iso_time.h"

namespace quelvo::fakes {
namespace {

std::string inboxFakeNow() { return isoTime(std::chrono::system_clock::now()); }

int64_t inboxFakeUnread(const nlohmann::json& rows) {
  int64_t n = 0;
  for (const auto& r : rows) {
    // A row without "read_at" falls back to null here and so counts as unread, the same as an
    // explicit null.
    if (r.value("read_at", nlohmann::json()).is_null()) ++n;
  }
  return n;
}

// Finds a row by the decimal text of its id, since path segments arrive as strings: "7" matches id
// 7, "07" does not. The pointer refers into the array, so it must not be used after rows are added
// or erased.
nlohmann::json* inboxFakeRow(nlohmann::json& rows, const std::string& id) {
  for (auto& r : rows) {
    if (r.contains("id") && std::to_string(r["id"].get<int64_t>()) == id) return &r;
  }
  return nullptr;
}

}  // namespace

// Creates an owner with empty lists on first use, so an unknown name is no error. It takes no lock
// itself: the caller must hold mu, as the handlers do. References stay valid when other owners are
// added, because std::map does not move its nodes.
InboxFakeOwner& InboxFakeData::of(const std::string& owner) { return byOwner[owner]; }

// A read row takes its publishing time as "read_at", and an unread one carries null. The slug
// comes from the id, so id 7 gives "news-7".
nlohmann::json inboxAnnouncementRow(int64_t id, const std::string& title,
                                    const std::string& publishedAt, bool read,
                                    const std::string& body) {
  return {{"id", id},
          {"slug", "news-" + std::to_string(id)},
          {"kind", "news"},
          {"importance", "normal"},
          {"popup", false},
          {"title", title},
          {"body", body},
          {"published_at", publishedAt},
          {"cta_label", ""},
          {"cta_url", ""},
          {"read_at", read ? nlohmann::json(publishedAt) : nlohmann::json()},
          {"dismissed", false}};
}

nlohmann::json inboxNotificationRow(int64_t id, const std::string& title,
                                    const std::string& createdAt, bool read,
                                    const std::string& body) {
  return {{"id", id},
          {"service_id", nullptr},
          {"key", "notice"},
          {"title", title},
          {"body", body},
          {"payload", ""},
          {"category", "account"},
          {"created_at", createdAt},
          {"read_at", read ? nlohmann::json(createdAt) : nlohmann::json()}};
}

// Each handler keeps its own shared_ptr to the data, so the lists live as long as the handlers do.
// A test that changes the lists while requests may arrive must hold the same mutex.
void installInboxRoutes(FakeBackend& backend, std::shared_ptr<InboxFakeData> data,
                        std::function<std::string(const FakeRequest&)> ownerOf) {
  const auto owner = [ownerOf](const FakeRequest& r) { return ownerOf(r); };
  const auto unauthorized = [] {
    return FakeResponse::refusal(401, "Unauthorized", "unauthorized");
  };
  backend.on("GET", "/announcements", [data, owner, unauthorized](const FakeRequest& r) {
    // The owner is resolved before the lock is taken, so ownerOf does not run under this mutex.
    const std::string who = owner(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    auto& rows = data->of(who).announcements;
    // The rows are copied and serialised while the lock is still held, which keeps the list and
    // its count consistent with each other.
    return FakeResponse::success({{"announcements", rows}, {"unread", inboxFakeUnread(rows)}});
  });
  backend.on("GET", "/notifications", [data, owner, unauthorized](const FakeRequest& r) {
    const std::string who = owner(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    auto& rows = data->of(who).notifications;
    return FakeResponse::success({{"notifications", rows}, {"unread", inboxFakeUnread(rows)}});
  });
  backend.on("POST", "/announcements/{id}/{action}",
             [data, owner, unauthorized](const FakeRequest& r) {
               const std::string who = owner(r);
               if (who.empty()) return unauthorized();
               std::lock_guard lock(data->mu);
               auto& account = data->of(who);
               nlohmann::json* row = inboxFakeRow(account.announcements, *r.pathParam("id"));
               // The id is looked up before the action, and both an unknown row and an unknown
               // action answer 404.
               if (row == nullptr) return FakeResponse::refusal(404, "Not found", "not_found");
               const std::string action = *r.pathParam("action");
               if (action == "read") {
                 (*row)["read_at"] = inboxFakeNow();
               } else if (action == "dismissed") {
                 (*row)["dismissed"] = true;
               } else if (action == "clicked") {
                 // A click is counted per owner, not per row, and leaves the row and the unread
                 // count unchanged.
                 ++account.clicks;
               } else {
                 return FakeResponse::refusal(404, "Not found", "not_found");
               }
               return FakeResponse::success({{"unread", inboxFakeUnread(account.announcements)}});
             });
  backend.on("POST", "/notifications/{id}/read", [data, owner, unauthorized](const FakeRequest& r) {
    const std::string who = owner(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    auto& account = data->of(who);
    nlohmann::json* row = inboxFakeRow(account.notifications, *r.pathParam("id"));
    if (row == nullptr) return FakeResponse::refusal(404, "Not found", "not_found");
    (*row)["read_at"] = inboxFakeNow();
    return FakeResponse::success({{"unread", inboxFakeUnread(account.notifications)}});
  });
  backend.on("POST", "/inbox/read-all", [data, owner, unauthorized](const FakeRequest& r) {
    const std::string who = owner(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    auto& account = data->of(who);
    // One timestamp is taken up front so that the newly marked rows and the receipt carry the same
    // time.
    const std::string now = inboxFakeNow();
    int64_t lastAnnouncement = 0, lastNotification = 0;
    for (auto& row : account.announcements) {
      // Rows read earlier keep their time. Hidden rows are not visited, so they stay as they were.
      if (row["read_at"].is_null()) row["read_at"] = now;
      lastAnnouncement = std::max(lastAnnouncement, row["id"].get<int64_t>());
    }
    for (auto& row : account.notifications) {
      if (row["read_at"].is_null()) row["read_at"] = now;
      lastNotification = std::max(lastNotification, row["id"].get<int64_t>());
    }
    // The through ids are the highest ids in the shown lists, sent as strings: ids 3, 7 and 5 give
    // "7", and an empty list gives "0". The unread counts can be fixed zeros because the loops
    // above have just marked every shown row.
    return FakeResponse::success({{"version", 1},
                                  {"read_at", now},
                                  {"announcement_through_id", std::to_string(lastAnnouncement)},
                                  {"notification_through_id", std::to_string(lastNotification)},
                                  {"announcement_unread", 0},
                                  {"notification_unread", 0}});
  });
  backend.on(
      "POST", "/inbox/{kind}/{id}/{action}", [data, owner, unauthorized](const FakeRequest& r) {
        const std::string who = owner(r);
        if (who.empty()) return unauthorized();
        std::lock_guard lock(data->mu);
        auto& account = data->of(who);
        const std::string kind = *r.pathParam("kind");
        const std::string action = *r.pathParam("action");
        if ((kind != "announcement" && kind != "push") ||
            (action != "hide" && action != "restore")) {
          return FakeResponse::refusal(404, "Not found", "not_found");
        }
        const bool push = kind == "push";
        // The kind "push" selects notifications and "announcement" the other pair; the action then
        // only decides the direction of the move between the shown and hidden arrays.
        nlohmann::json& shown = push ? account.notifications : account.announcements;
        nlohmann::json& hidden = push ? account.hiddenNotifications : account.hiddenAnnouncements;
        nlohmann::json& from = action == "hide" ? shown : hidden;
        nlohmann::json& to = action == "hide" ? hidden : shown;
        const std::string id = *r.pathParam("id");
        for (size_t i = 0; i < from.size(); ++i) {
          if (std::to_string(from[i]["id"].get<int64_t>()) != id) continue;
          // Copy first, then erase, because erasing destroys the source row. The row lands at the
          // end of the target array, so hiding and restoring can change the order. Returning at
          // once means the loop never goes on with shifted indexes.
          to.push_back(from[i]);
          from.erase(i);
          return FakeResponse::success({{"hidden", action == "hide"}});
        }
        // A row already on the target side answers the same success, so repeating a hide or
        // restore is harmless; only an id found in neither array gets 404.
        if (inboxFakeRow(to, id) != nullptr)
          return FakeResponse::success({{"hidden", action == "hide"}});
        return FakeResponse::refusal(404, "Not found", "not_found");
      });
  backend.on("GET", "/inbox/hidden", [data, owner, unauthorized](const FakeRequest& r) {
    const std::string who = owner(r);
    if (who.empty()) return unauthorized();
    std::lock_guard lock(data->mu);
    auto& account = data->of(who);
    // Pages count from 0. A missing, non-numeric or negative page is treated as the first one.
    const size_t page = size_t(std::max(0, std::atoi(r.param("page").value_or("0").c_str())));
    nlohmann::json all = nlohmann::json::array();
    // Both kinds are put in one sequence, tagged "a" or "n", so that a single page window can span
    // the border between them; the tags are removed again when the page is split into its two
    // lists.
    for (const auto& row : account.hiddenAnnouncements) all.push_back({{"a", row}});
    for (const auto& row : account.hiddenNotifications) all.push_back({{"n", row}});
    nlohmann::json announcements = nlohmann::json::array();
    nlohmann::json notifications = nlohmann::json::array();
    const size_t first = page * kInboxFakeHiddenPage;
    for (size_t i = first; i < all.size() && i < first + kInboxFakeHiddenPage; ++i) {
      if (all[i].contains("a")) announcements.push_back(all[i]["a"]);
      if (all[i].contains("n")) notifications.push_back(all[i]["n"]);
    }
    // With 45 hidden rows, page 1 covers indexes 20 to 39 and has more, since 40 < 45; page 2
    // returns the last five and has none. A page past the end gives two empty lists.
    return FakeResponse::success({{"announcements", announcements},
                                  {"notifications", notifications},
                                  {"has_more", first + kInboxFakeHiddenPage < all.size()}});
  });
}

}  // namespace quelvo::fakes
