#pragma once
// The entries of the licence page beyond the toolkit's own: a package name and its licence text,
// read when the page asks for it.
#include <functional>
#include <string>
#include <vector>

namespace quelvo {

struct LicenseEntry {
  std::string package;
  std::function<std::string()> text;
};

class LicenseRegistry {
 public:
  static void add(LicenseEntry entry);
  static const std::vector<LicenseEntry>& entries();
  static void resetForTest();
};

// The text of an asset file below the assets folder; empty when it cannot be read.
std::string readAssetText(const std::string& relativePath);

}  // namespace quelvo
