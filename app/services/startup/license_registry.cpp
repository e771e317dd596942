/*
 * Collects licence entries in one process-wide list, in the order added, and reads asset texts up
 * to a size limit.
 */
#include "services/startup/license_registry.h"

#include "foundation/files.h"
#include "widgets/image_data.h"

namespace quelvo {
namespace {
constexpr size_t kLicenseTextLimit = 1 << 20;
std::vector<LicenseEntry>& all() {
  static std::vector<LicenseEntry> e;
  return e;
}
}  // namespace

void LicenseRegistry::add(LicenseEntry entry) { all().push_back(std::move(entry)); }
// The live list: a later add may reallocate it, so hold no iterator across one.
const std::vector<LicenseEntry>& LicenseRegistry::entries() { return all(); }
void LicenseRegistry::resetForTest() { all().clear(); }

std::string readAssetText(const std::string& relativePath) {
  auto text = readFile(assetRoot() + "/" + relativePath, kLicenseTextLimit);
  return text ? *text : std::string();
}

}  // namespace quelvo
