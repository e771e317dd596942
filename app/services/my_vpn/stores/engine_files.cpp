/*
 * Resolves the support directory anew on each call and joins file names to it; a resolver set by a
 * test answers first, and a missing or empty directory gives no path.
 */
#include "services/my_vpn/stores/engine_files.h"

#include <utility>

namespace quelvo {

namespace {

std::function<std::optional<std::string>()>& override() {
  static std::function<std::optional<std::string>()> resolver;
  return resolver;
}

}  // namespace

std::optional<std::string> engineSupportDir() {
  // An answer of none is final and does not fall through to the real directory.
  if (override()) return override()();
  auto dir = appSupportDir();
  if (!dir.ok()) return std::nullopt;
  return dir.value();
}

std::optional<std::string> engineSupportFile(std::string_view name) {
  auto dir = engineSupportDir();
  if (!dir || dir->empty()) return std::nullopt;
  return joinPath(*dir, name);
}

void setEngineSupportDirForTest(std::function<std::optional<std::string>()> resolver) {
  override() = std::move(resolver);
}

}  // namespace quelvo
