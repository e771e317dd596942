#pragma once
// One line of the premium engine's journal read for display: an optional "MM-DD hh:mm:ss[.f]"
// stamp, the message words and the key=value items that end the line. Also the assistant's draft
// built from a journal. Both run in linear time on outside text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

// The draft for the assistant never grows beyond this many UTF-8 bytes (unless its intro does).
inline constexpr size_t kKestrixDraftByteLimit = 7600;

struct KestrixJournalEntry {
  std::optional<std::string> time;
  std::string message;
  std::vector<std::pair<std::string, std::string>> fields;
  bool operator==(const KestrixJournalEntry&) const = default;

  static KestrixJournalEntry parse(std::string_view line);
};

// The intro, then the newest lines first, each after a line break, until the next one would
// pass the byte limit.
std::string kestrixDiagnosticsOskelDraft(const std::vector<std::string>& lines,
                                         const std::string& intro);

}  // namespace quelvo
