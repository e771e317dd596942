/*
 * Fetches the history of blocked sites from one of two sources and turns JSON events into records.
 * A fetch asks the notice seams first and turns to the daemon unless they then report themselves
 * available; the daemon's events pass through the JSON list reader. The outcome of each fetch is
 * kept in one process-wide availability text. Clearing chooses between the same two sources but
 * throws on failure, where fetching gives an empty list. The notification setting goes through the
 * seams alone.
 */
#include "services/split_routing/split_blocked_sites.h"

#include <exception>

#include "foundation/json_util.h"
#include "foundation/saturating.h"
#include "services/my_vpn/my_vpn.h"
#include "services/split_routing/blocked_notice_seams.h"

namespace quelvo {
namespace {

constexpr const char* kAvailable = "available";
constexpr const char* kUnavailable = "unavailable";

// A member that must be a number when present; null counts as absent.
std::optional<int64_t> numberOf(const nlohmann::json& event, std::string_view key) {
  const nlohmann::json* v = jsonMember(event, key);
  if (!v || v->is_null()) return std::nullopt;
  // The exception passes through fromJson and makes listFromJson discard the whole list, unlike a
  // missing host or time, which drops only the one entry.
  if (!v->is_number())
    throw BlockedSiteFormatError(std::string("\"") + std::string(key) +
                                 "\" of a blocked site is not a number");
  return jsonTruncated(*v);
}

}  // namespace

std::optional<BlockedSite> BlockedSite::fromJson(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  BlockedSite site;
  site.seq = numberOf(value, "seq").value_or(0);
  site.count = numberOf(value, "count").value_or(1);
  // Called for its type check only: a port given as text throws, while a number or an absent port
  // is accepted and not stored.
  numberOf(value, "port");
  const nlohmann::json* host = jsonMember(value, "host");
  if (!host || !host->is_string() || host->get_ref<const std::string&>().empty())
    return std::nullopt;
  site.host = host->get<std::string>();
  const nlohmann::json* at = jsonMember(value, "at");
  const std::optional<LenientDate> when = at ? jsonDate(*at) : std::nullopt;
  // A date the clock cannot hold (the reader leaves it at the clock's end) is no time of a block.
  if (!when || atClockEnd(when->time)) return std::nullopt;
  site.at = when->time;
  const nlohmann::json* rule = jsonMember(value, "rule");
  // A missing, empty or non-text rule falls back to the host, so the rule is never empty.
  site.rule = rule && rule->is_string() && !rule->get_ref<const std::string&>().empty()
                  ? rule->get<std::string>()
                  : site.host;
  const nlohmann::json* page = jsonMember(value, "page");
  // Only a JSON true counts; 1 or "true" leaves it false.
  site.page = page && page->is_boolean() && page->get<bool>();
  const nlohmann::json* source = jsonMember(value, "source");
  if (source && source->is_string() && source->get_ref<const std::string&>() == "company")
    site.source = "company";
  return site;
}

// Unreadable text and anything but an array give an empty list. An array with a good entry and
// {"host":""} yields the good one; with {"count":"x"} in place of the second it yields nothing,
// even though the first was already collected.
std::vector<BlockedSite> BlockedSite::listFromJson(std::string_view text) {
  if (text.empty()) return {};
  const nlohmann::json decoded = parseJsonBounded(text);
  if (decoded.is_discarded() || !decoded.is_array()) return {};
  std::vector<BlockedSite> out;
  try {
    for (const auto& element : decoded) {
      if (auto site = fromJson(element)) out.push_back(std::move(*site));
    }
  } catch (const BlockedSiteFormatError&) {
    return {};
  }
  return out;
}

// Returns a reference to the one shared string, so assigning to the result changes it for all
// callers. It reads "unavailable" until a fetch has set it.
std::string& SplitBlockedSites::lastAvailability() {
  static std::string value = kUnavailable;
  return value;
}

void SplitBlockedSites::resetForTest() { lastAvailability() = kUnavailable; }

// Nothing is returned when the reply failed or holds no "events" array, and this holds for a
// clearing call too. An empty history is still an answer: it comes back as "[]".
Task<std::optional<std::string>> SplitBlockedSites::_device(bool clear) {
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  if (clear) params["clear"] = true;
  auto calling = MyVPN::callDaemon(kBlockedEventsMethod, std::move(params),
                                   std::chrono::duration_cast<Duration>(kBlockedEventsTimeout));
  const DaemonReply reply = co_await calling;
  if (!reply.ok() || !reply.data().is_object()) co_return std::nullopt;
  const nlohmann::json* events = jsonMember(reply.data(), "events");
  if (!events || !events->is_array()) co_return std::nullopt;
  co_return events->dump();
}

Task<std::vector<BlockedSite>> SplitBlockedSites::fetch() {
  try {
    auto history = blockedNoticeSeams().fetch();
    std::vector<BlockedSite> sites = co_await history;
    // Judged after the await, so the decision uses the availability as it stands once the seams
    // have answered.
    if (blockedNoticeSeams().availability.value() == kAvailable) {
      lastAvailability() = kAvailable;
      co_return sites;
    }
    auto asking = _device();
    const std::optional<std::string> text = co_await asking;
    if (!text) {
      // With no usable answer from the daemon, the state the seams report is kept as the reason
      // for the empty list.
      lastAvailability() = blockedNoticeSeams().availability.value();
      co_return std::vector<BlockedSite>{};
    }
    lastAvailability() = kAvailable;
    co_return BlockedSite::listFromJson(*text);
  } catch (const std::exception&) {
  }
  // Reached only after an exception, as each path through the try block returns by itself.
  lastAvailability() = kUnavailable;
  co_return std::vector<BlockedSite>{};
}

Task<void> SplitBlockedSites::clear() {
  // Uses what the seams report at this moment, not lastAvailability(), so no earlier fetch is
  // needed.
  if (blockedNoticeSeams().availability.value() == kAvailable) {
    auto hiding = blockedNoticeSeams().clear();
    co_await hiding;
    co_return;
  }
  auto asking = _device(true);
  const std::optional<std::string> answer = co_await asking;
  // The caller must be ready for this exception; errors thrown by the awaited calls are not caught
  // here either.
  if (!answer) throw std::runtime_error("The blocked sites could not be cleared");
}

Task<void> SplitBlockedSites::setNotifications(bool on) {
  auto storing = blockedNoticeSeams().setNotifications(on);
  co_await storing;
}

Task<bool> SplitBlockedSites::notificationsOn() {
  auto reading = blockedNoticeSeams().notificationsOn();
  co_return co_await reading;
}

}  // namespace quelvo
