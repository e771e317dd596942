// The premium engine's journal lines as the diagnostics sheet reads them, and the assistant's
// draft built from them: nothing crashes, items are well formed and the draft keeps its byte cap.
#include "widgets/settings/kestrix_journal_entry.h"

#include <string>
#include <vector>

#include "fuzz_input.h"

using namespace quelvo;

namespace {

bool keyChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c == '.' || c == '-' || c == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::text(data, size);
  std::vector<std::string> lines;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t end = text.find('\n', from);
    lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  for (const std::string& line : lines) {
    const KestrixJournalEntry entry = KestrixJournalEntry::parse(line);
    FUZZ_CHECK(entry.message.size() <= line.size());
    if (entry.time) FUZZ_CHECK(entry.time->size() >= 14 && line.find(*entry.time) != line.npos);
    for (const auto& [key, value] : entry.fields) {
      FUZZ_CHECK(!key.empty());
      for (char c : key) FUZZ_CHECK(keyChar(c));
      FUZZ_CHECK(value.find_first_of(" \t\r\n\f\v") == std::string::npos);
    }
  }
  const std::string draft = kestrixDiagnosticsOskelDraft(lines, "intro");
  FUZZ_CHECK(draft.size() <= kKestrixDraftByteLimit);
  FUZZ_CHECK(draft.rfind("intro", 0) == 0);
  return 0;
}
