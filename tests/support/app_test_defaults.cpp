// Built into every test program that links the application library: what the program itself
// would take from the machine, tests take from here, so that they read the same on every machine
// and never touch the user's files. A test that needs other answers installs its own.
#include <unicode/locid.h>

#include <memory>

#include "services/prefs/prefs_backend.h"

namespace quelvo::testing {
namespace {

struct AppTestDefaults {
  AppTestDefaults() {
    // Preferences live in memory unless a test installs a store of its own.
    PrefsBackend::setFallback([] { return std::make_shared<InMemoryPrefsBackend>(); });
    // English texts and formats, whatever the machine's LANG.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en"), status);
  }
};

const AppTestDefaults kAppTestDefaults;

}  // namespace
}  // namespace quelvo::testing
