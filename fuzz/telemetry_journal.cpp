// The telemetry journal read back from whatever a crash or another writer left on disk: the input
// is the cursor file, a NUL, the queue file, a NUL and an event line to append. Reading never
// fails on the files' contents, and an appended event is always read back whole.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "services/telemetry/diagnostic_event_journal.h"

using namespace quelvo;

namespace {

constexpr std::string_view kQueue = "events";

// One folder for the whole run, removed at exit; every input overwrites the same files.
struct Folder {
  std::string path;
  Folder() {
    // fuzz/run and fuzz/replay point QUELVO_FUZZ_TMP at a folder they empty, so a crash leaves
    // nothing behind.
    const char* given = std::getenv("QUELVO_FUZZ_TMP");
    const char* base = given && *given                   ? given
                       : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                         : "/tmp";
    path = std::string(base) + "/quelvo-fuzz-journal-XXXXXX";
    if (!::mkdtemp(path.data())) std::abort();
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& folder() {
  static const Folder dir;
  return dir.path;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto [cursor, rest] = fuzz::splitAtNul(fuzz::text(data, size));
  const auto [queue, line] = fuzz::splitAtNul(rest);
  const DiagnosticEventJournal journal(folder());
  const std::string name = journal._name(kQueue);
  writeFile(name + ".cursor", cursor);
  writeFile(name + ".jsonl", queue);

  (void)journal.pendingBytes(kQueue);
  int64_t last = 0;
  for (const JournalEvent& event : journal.peek(kQueue, 1 << 20)) {
    FUZZ_CHECK(event.endOffset > last && event.endOffset <= static_cast<int64_t>(queue.size()));
    last = event.endOffset;
  }
  bool appended = false;
  if (line.find('\n') == std::string::npos) {
    try {
      journal.append(kQueue, line);
      appended = true;
    } catch (const std::invalid_argument&) {
      // Not JSON: refused before anything is touched.
    }
  }
  const auto events = journal.peek(kQueue, 1 << 20);
  if (appended) FUZZ_CHECK(!events.empty() && events.back().lineText == line);
  FUZZ_CHECK(journal.pendingBytes(kQueue) >= 0);
  if (!events.empty()) journal.acknowledge(kQueue, events.back().endOffset);
  journal.compactIfDrained(kQueue);
  return 0;
}
