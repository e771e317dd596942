// The shell's external-server seams: the keyring-backed pending payload and the import page.
#include "foundation/log.h"
#include "services/external_server_links.h"
#include "services/startup/startup_seams.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

constexpr Logger kExternalServerImportSeamsLog("EXTERNAL SERVER");

// The shell treats a keyring it cannot read as nothing pending.
Task<std::optional<std::string>> externalServerImportPendingOrNone() {
  try {
    auto reading = ExternalServerLinks::pending();
    co_return co_await reading;
  } catch (const std::exception& e) {
    kExternalServerImportSeamsLog.warn("pending link unreadable: {}", e.what());
  }
  co_return std::nullopt;
}

Task<void> clearQuietly() {
  try {
    auto clearing = ExternalServerLinks::clear();
    co_await clearing;
  } catch (const std::exception& e) {
    kExternalServerImportSeamsLog.warn("pending link not cleared: {}", e.what());
  }
}

}  // namespace

void ExternalServerLinks::installStartupSeams() {
  auto& s = startupSeams();
  s.pendingExternalServer.install(externalServerImportPendingOrNone);
  s.clearExternalServer.install(clearQuietly);
}

}  // namespace quelvo
