/*
 * Opens the preferences under a time limit and, if that throws, moves the main file aside and
 * tries once more without it. Each outcome goes into one static note, which ensureReadable()
 * returns and note() gives out later. The file is touched only after a real failure: a slow first
 * open or a cancellation leaves it in place.
 */
#include "services/prefs/prefs_repair.h"

#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "services/prefs/atomic_prefs_store.h"
#include "services/prefs/prefs.h"
#include "services/prefs/prefs_errors.h"
#include "services/prefs/prefs_files.h"

namespace quelvo {
namespace {

namespace files = prefs_files;

std::optional<std::string>& noteText() {
  static std::optional<std::string> text;
  return text;
}

class PrefsOpenTimeout : public std::runtime_error {
 public:
  PrefsOpenTimeout() : std::runtime_error("preferences did not open in time") {}
};

std::string typeName(std::exception_ptr error) {
  try {
    // The pointer must not be null here. The timeout type is private to this file, so it is tested
    // before prefsErrorTypeName(), which would call it "Exception".
    std::rethrow_exception(error);
  } catch (const PrefsOpenTimeout&) {
    return "TimeoutException";
  } catch (...) {
  }
  return prefsErrorTypeName(error);
}

}  // namespace

const std::optional<std::string>& PrefsRepair::note() { return noteText(); }

Task<std::optional<std::string>> PrefsRepair::ensureReadable() {
  // Clears the result of an earlier call, so a normal open leaves no old note behind.
  noteText().reset();
  std::exception_ptr firstError;
  try {
    auto opened = co_await withTimeout(Prefs::instance(), kPrefsOpenLimit);
    // Still opening after the limit: nothing to repair; later users wait for the same open.
    if (!opened) co_return std::nullopt;
    noteText() = AtomicPrefsStore::lastRecovery();
    co_return noteText();
  } catch (...) {
    // Cancellation leaves the function here and is not mistaken for an unreadable file.
    rethrowIfCancelled();
    firstError = std::current_exception();
  }

  auto store = AtomicPrefsStore::installed();
  try {
    if (!store) throw PrefsFileError("the preferences store is not installed");
    const std::optional<std::string> dir = store->directory();
    if (!dir) throw PrefsFileError("no application support directory");
    const std::string main = *dir + "/" + std::string(files::kFileName);
    // With no file to move, a second open would meet the same conditions, so the first error is
    // reported at once.
    if (!files::exists(main)) {
      noteText() = "prefs_unreadable_no_file: " + typeName(firstError);
      co_return noteText();
    }
    files::moveAside(main, store->now());
    files::pruneCorrupt(*dir);
  } catch (...) {
    noteText() = "prefs_repair_failed: " + typeName(std::current_exception());
    co_return noteText();
  }

  std::exception_ptr secondError;
  try {
    auto reopened = co_await withTimeout(Prefs::instance(), kPrefsOpenLimit);
    // Unlike the first open, running out of time counts as a failure here and gives
    // "prefs_reset_failed: TimeoutException".
    if (!reopened) throw PrefsOpenTimeout();
  } catch (...) {
    rethrowIfCancelled();
    secondError = std::current_exception();
  }
  if (secondError) {
    noteText() = "prefs_reset_failed: " + typeName(secondError);
  } else if (AtomicPrefsStore::lastRecovery()) {
    noteText() = AtomicPrefsStore::lastRecovery();
  } else {
    // Names the error of the first open, the reason for the reset: a file that was not JSON gives
    // "prefs_reset: FormatException".
    noteText() = "prefs_reset: " + typeName(firstError);
  }
  co_return noteText();
}

}  // namespace quelvo
