#pragma once
// The 24-hour memory of "later" on the past-due sheet, per service, kept across restarts in the
// preference "pastdue_sheet_dismissed" (service id -> epoch milliseconds). One instance for the
// whole process; reading or writing the preference never fails the flow.
#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "services/past_due/past_due_prompt.h"

namespace quelvo {

inline constexpr const char* kPastDueDismissedKey = "pastdue_sheet_dismissed";

class PastDueDismissals {
 public:
  using Time = std::chrono::system_clock::time_point;
  static PastDueDismissals& instance();
  // Tests: a fresh, unloaded instance.
  static void resetForTest();

  // Only the first call reads the preference; what is in memory wins.
  Task<void> load();
  bool isHidden(const std::string& serviceId) const;
  // The whole list while one of its services is not hidden, else nothing.
  std::vector<PastDueEntry> visible(std::vector<PastDueEntry> entries) const;
  // Stamps every entry now, prunes stamps 24 h old or older and writes the whole map.
  Task<void> dismiss(std::vector<PastDueEntry> entries);

  // The stored form read leniently: pairs whose value does not read as an integer are skipped.
  static std::map<std::string, Time> _parseStored(std::string_view text);

  bool loaded() const { return loaded_; }
  const std::map<std::string, Time>& stamps() const { return stamps_; }

 private:
  std::map<std::string, Time> stamps_;
  bool loaded_ = false;
};

}  // namespace quelvo
