// The preferences file and its backups as recovery reads them: any text decodes to values or a
// PrefsFormatError, what is written decodes back to the same text, and choosing a good backup
// never fails on a backup's contents. The store then loads the text as its main file (and, with
// no main file, as its backup) and saves a new preference, as the client does after every start:
// whatever it loaded, the save writes a file that reads back with the new value.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "fuzz_input.h"
#include "services/prefs/atomic_prefs_store.h"
#include "services/prefs/prefs_errors.h"
#include "services/prefs/prefs_files.h"
#include "services/prefs/prefs_values.h"

using namespace quelvo;

namespace {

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
    path = std::string(base) + "/quelvo-fuzz-prefs-XXXXXX";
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

void putFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Empties the folder, writes the input as the file of the store's family named by `suffix`,
// loads, and saves one more preference.
void loadThenSave(const std::string& input, std::string_view suffix) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  const std::string main = folder() + "/" + std::string(prefs_files::kFileName);
  putFile(main + std::string(suffix), input);

  ScopedFakeScheduler clock;
  AtomicPrefsStoreOptions options;
  options.directory = []() -> std::optional<std::string> { return folder(); };
  AtomicPrefsStore store(options);
  auto loaded = store.getAll();
  clock.runUntilIdle();
  FUZZ_CHECK(loaded.done());
  try {
    (void)loaded.get();
  } catch (const PrefsFormatError&) {
    return;  // unreadable without a good backup: the start-up repair's case
  }
  auto saved = store.setValue("String", "flutter.fuzz_saved", PrefValue(std::string("yes")));
  clock.runUntilIdle();
  FUZZ_CHECK(saved.done() && saved.get());
  const auto written = prefs_files::decode(prefs_files::readAll(main));
  FUZZ_CHECK(written && written->value("flutter.fuzz_saved", "") == "yes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = fuzz::text(data, size);
  try {
    if (const auto values = prefs_files::decode(input); values && fuzz::shallow(input)) {
      const std::string once = prefs_files::encode(*values);
      const auto again = prefs_files::decode(once);
      FUZZ_CHECK(again && prefs_files::encode(*again) == once);
      // Every value a typed getter reads is written back as the same value.
      for (const auto& [key, json] : values->items()) {
        if (const auto value = prefValueFromJson(json)) {
          FUZZ_CHECK(prefValueFromJson(prefValueToJson(*value)) == value);
        }
      }
    }
  } catch (const PrefsFormatError&) {
  }
  const std::string backup = folder() + "/" + std::string(prefs_files::kFileName) +
                             std::string(prefs_files::kBackupSuffix);
  putFile(backup, input);
  (void)prefs_files::isGoodBackup(backup);
  (void)prefs_files::goodBackup(folder());
  loadThenSave(input, "");
  loadThenSave(input, prefs_files::kBackupSuffix);
  return 0;
}
