/*
 * Keeps a map from service id to the time its past-due notice was put off, and answers whether
 * that time still hides the service. Stored stamps are merged in once by load(), and dismiss()
 * then replaces the whole stored value with the map in memory. So load() has to finish before
 * dismiss(), or stored stamps that never reached memory are lost. Storage errors are logged and
 * leave the map usable.
 */
#include "services/past_due/past_due_dismissals.h"

#include <charconv>
#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/saturating.h"
#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

constexpr Logger kPastDueDismissalsLog("PAST DUE");
constexpr auto kPastDueHideFor = std::chrono::seconds(86400);

// Accepts a JSON number or a string holding one, and the whole text must be consumed. 1700 and
// "1700" both give 1700, while 1.5 stops at the dot and "1700x" at the x, so both give nullopt.
std::optional<int64_t> pastDueMillis(const nlohmann::json& value) {
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  int64_t out = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, out);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return out;
}

}  // namespace

PastDueDismissals& PastDueDismissals::instance() { return processInstance<PastDueDismissals>(); }

void PastDueDismissals::resetForTest() { renewProcessInstance<PastDueDismissals>(); }

Task<void> PastDueDismissals::load() {
  if (loaded_) co_return;
  // Set before the first wait, so a second caller returns at once, even while the read is pending,
  // and a failed read is not repeated.
  loaded_ = true;
  try {
    Prefs* prefs = co_await Prefs::instance();
    const auto text = prefs ? prefs->getString(kPastDueDismissedKey) : std::nullopt;
    if (!text) co_return;
    // What is in memory already wins over what was stored.
    for (auto& [id, at] : _parseStored(*text)) stamps_.emplace(id, at);
  } catch (const std::exception& e) {
    kPastDueDismissalsLog.debug("dismissals unreadable: {}", e.what());
  }
}

std::map<std::string, PastDueDismissals::Time> PastDueDismissals::_parseStored(
    std::string_view text) {
  std::map<std::string, Time> out;
  const nlohmann::json stored = parseJsonBounded(text);
  if (!stored.is_object()) return out;
  for (auto it = stored.begin(); it != stored.end(); ++it) {
    const auto millis = pastDueMillis(it.value());
    if (!millis) continue;
    // A number can parse and still lie outside what Time can hold; such a pair is dropped like an
    // unreadable one.
    if (const auto at = representableTime<Time>(std::chrono::milliseconds(*millis)))
      out.emplace(it.key(), *at);
  }
  return out;
}

bool PastDueDismissals::isHidden(const std::string& serviceId) const {
  const auto it = stamps_.find(serviceId);
  // The limit is exclusive: a stamp 86399 seconds old hides the service, one 86400 seconds old
  // does not. dismiss() prunes with the exact opposite test, so it removes only stamps that have
  // stopped hiding anything.
  return it != stamps_.end() && scheduler().wallNow() - it->second < kPastDueHideFor;
}

std::vector<PastDueEntry> PastDueDismissals::visible(std::vector<PastDueEntry> entries) const {
  // Entries without a service carry no id to look up and cannot keep the list visible; a list made
  // only of them comes back empty.
  for (const auto& e : entries) {
    if (e.service && !isHidden(e.service->id)) return entries;
  }
  return {};
}

Task<void> PastDueDismissals::dismiss(std::vector<PastDueEntry> entries) {
  const Time now = scheduler().wallNow();
  for (const auto& e : entries) {
    if (e.service) stamps_[e.service->id] = now;
  }
  std::erase_if(stamps_, [&](const auto& pair) { return now - pair.second >= kPastDueHideFor; });
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [id, at] : stamps_) {
    out[id] = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  }
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (prefs) {
      const bool written = co_await prefs->setString(kPastDueDismissedKey, out.dump());
      if (!written) kPastDueDismissalsLog.debug("dismissals not written");
    }
  } catch (const std::exception& e) {
    // The memory copy still hides the services.
    kPastDueDismissalsLog.debug("dismissals not written: {}", e.what());
  }
}

}  // namespace quelvo
