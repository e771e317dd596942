#pragma once
// DiagnosticEventJournal: telemetry events waiting for delivery, on disk. One append-only
// "<queue>.jsonl" per queue and a "<queue>.cursor" holding the byte offset of the first line the
// backend has not consumed yet (replaced atomically). A torn last line left by a crash is repaired
// or cut off at the next append; readers only ever return complete lines.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

inline constexpr std::string_view kJournalDirName = "diagnostic-events-v1";
// What a trim leaves waiting, at most.
inline constexpr int64_t kJournalTrimTarget = int64_t{32} << 20;
// The tail an append reads back to repair a torn last line.
inline constexpr int64_t kJournalRepairWindow = int64_t{1} << 20;

struct JournalEvent {
  std::string lineText;
  // Just past the line's "\n": as the cursor it acknowledges this line and every one before.
  int64_t endOffset = 0;
  // The line is not UTF-8 or not a JSON object with a text "event_id": it can never be sent.
  bool malformed = false;
};

struct TrimResult {
  int64_t bytes = 0;
  int64_t count = 0;
};

// Thrown for file-system failures (with the path and errno text) and bad queue names.
class JournalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DiagnosticEventJournal {
 public:
  explicit DiagnosticEventJournal(std::string directory) : journalDirectory(std::move(directory)) {}

  // The journal in "diagnostic-events-v1" of `supportDir` (the application support directory
  // when empty), created with its parents.
  static DiagnosticEventJournal open(const std::string& supportDir = {});

  // Appends one event line; a line that is not JSON fails before anything is touched.
  void append(std::string_view queue, std::string_view line) const;
  // Up to `limit` complete lines from the cursor on.
  std::vector<JournalEvent> peek(std::string_view queue, size_t limit = 50) const;
  void acknowledge(std::string_view queue, int64_t offset) const;
  // Deletes both files of a fully consumed queue; anything else is left as it is.
  void compactIfDrained(std::string_view queue) const;
  int64_t pendingBytes(std::string_view queue) const;
  // Rewrites the queue without its oldest lines that `keep` (a test on the event name) does not
  // protect, until at most `target` bytes wait. Reads in bounded chunks and lets the event loop
  // run between them.
  Task<TrimResult> trimOldest(std::string queue, std::function<bool(std::string_view name)> keep,
                              int64_t target = kJournalTrimTarget) const;

  // The path of the queue without extension; throws "Invalid diagnostic queue" for a name that
  // is not ASCII letters, digits, "_" and "-".
  std::string _name(std::string_view queue) const;
  int64_t _cursor(std::string_view queue) const;

  std::string journalDirectory;
};

// Length of a UTF-8 text in UTF-16 code units (bytes for ASCII).
int64_t utf16Length(std::string_view utf8);

}  // namespace quelvo
