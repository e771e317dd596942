#pragma once
// The trial's desktop notices around its end: the identifiers a notification opens the app
// with, the due times of the two reminders, the texts, and the one permission question with its
// memory. This desktop schedules no notice of the trial's own; the identifiers are still
// recognised when a notification opens the application.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kNopayEndNoticePrefix = "nopay_end:";
inline constexpr const char* kNopayNotifyAskedKey = "nopay.notify_asked_for";

// Titles and bodies of the warning and the end notification, as translated texts.
struct NopayEndNoticeTexts {
  std::string endBody;
  std::string endKind;  // "end_keep" or "end_extend"
  std::string endTitle;
  std::string warnBody;
  std::string warnTitle;
  bool operator==(const NopayEndNoticeTexts&) const = default;
};

// `keepPrice`: the keep price line, already translated; an empty one counts as none.
NopayEndNoticeTexts nopayEndNoticeTexts(bool extendOffered,
                                        const std::optional<std::string>& keepPrice);

// "remind_2h": an hour after `time`; any other kind: 10:00 local time on the calendar day after
// `time`'s local date.
WallTime nopayReminderDue(const std::string& kind, WallTime time);

// Due times of the reminders as the platform scheduled them: none on this desktop.
class NopayReminders {
 public:
  virtual ~NopayReminders() = default;
  virtual std::optional<WallTime> dueOf(const std::string& kind) const;
};

// Asks the desktop for the right to notify.
class LocalNopayNoticePort {
 public:
  virtual ~LocalNopayNoticePort() = default;
  virtual Task<bool> request();
};

// Remembers for which trial the user was asked.
class PrefsNopayAskedStore {
 public:
  virtual ~PrefsNopayAskedStore() = default;
  virtual Task<void> save(std::string text);
};

class NopayEndNotices {
 public:
  NopayEndNotices();

  // The kind of a "nopay_end:<kind>" identifier of one of the five kinds; none otherwise.
  static std::optional<std::string> kindOf(const std::string& identifier);

  std::optional<WallTime> dueOf(const std::string& kind) const;
  // The notify-ask sheet's answer: the trial is remembered as asked; only a yes asks the
  // desktop. Answers whether notices may now be shown.
  Task<bool> answered(std::optional<int64_t> trialId, bool granted);
  // Foreground (true) or background (false).
  void lifecycle(bool foreground);

  std::shared_ptr<LocalNopayNoticePort> port;
  std::shared_ptr<PrefsNopayAskedStore> askedStore;
  std::function<WallTime()> clock;
  std::shared_ptr<NopayReminders> reminders;
  std::function<NopayEndNoticeTexts()> texts;
  std::function<void(const std::string& kind, Duration delay)> onShown;
  std::set<std::string> scheduled;
  std::optional<WallTime> backgroundSince;
};

}  // namespace quelvo
