// The inbox's records as the feeds and mark-all-read read them: announcements, server
// notifications and the read-all receipt. Any JSON gives a record (or none) without failing, a
// kept row has its id and title, and a cache row reads back to the same record.
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "models/announcement.h"
#include "models/inbox_read_all.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;
  const InboxTime now{};
  const nlohmann::json rows = value.is_array() ? value : nlohmann::json::array({value});
  for (const auto& row : rows) {
    if (auto a = Announcement::fromJson(row, now)) {
      FUZZ_CHECK(!a->title.empty());
      const auto back = Announcement::fromJson(nlohmann::json::parse(a->toJson().dump()), now);
      FUZZ_CHECK(back.has_value() && back->id == a->id && back->title == a->title);
    }
    if (auto n = ServerNotification::fromJson(row)) {
      FUZZ_CHECK(!n->title.empty());
      FUZZ_CHECK(ServerNotification::fromJson(nlohmann::json::parse(n->toJson().dump())));
    }
  }
  if (auto receipt = InboxReadAllReceipt::fromJson(value)) {
    FUZZ_CHECK(receipt->readAt.size() <= 64);
    FUZZ_CHECK(receipt->announcementThroughId >= 0 && receipt->notificationThroughId >= 0);
    FUZZ_CHECK(receipt->announcementUnread >= 0 && receipt->notificationUnread >= 0);
  }
  return 0;
}
