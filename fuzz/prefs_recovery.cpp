// The preferences file and its backups as recovery reads them: any text decodes to values or a
// PrefsFormatError, what is written decodes back to the same text, and choosing a good backup
// never fails on a backup's contents.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "services/prefs/prefs_errors.h"
#include "services/prefs/prefs_files.h"
#include "services/prefs/prefs_values.h"

using namespace quelvo;

namespace {

// One folder for the whole run, removed at exit; every input overwrites the same files.
struct Folder {
  std::string path;
  Folder() {
    // fuzz/run points QUELVO_FUZZ_TMP at a folder it empties, so a crash leaves nothing behind.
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
  {
    std::ofstream out(backup, std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  (void)prefs_files::isGoodBackup(backup);
  (void)prefs_files::goodBackup(folder());
  return 0;
}
