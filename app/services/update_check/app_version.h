#pragma once
// A release version: "v?MAJOR[.MINOR[.PATCH]][+BUILD]", decimal numbers only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

class AppVersion {
 public:
  // Trims blanks; anything but the form above (capital V, suffixes, a fourth number) is nothing.
  static std::optional<AppVersion> tryParse(std::optional<std::string_view> text);

  uint64_t major() const { return major_; }
  uint64_t minor() const { return minor_; }
  uint64_t patch() const { return patch_; }
  const std::optional<uint64_t>& build() const { return build_; }

  // Major, minor, patch.
  int compareMarketing(const AppVersion& other) const;
  // compareMarketing, then the builds when both have one (a missing build compares equal).
  int compareFull(const AppVersion& other) const;
  // "1.4.0": the build is never part of it.
  std::string marketing() const;

 private:
  uint64_t major_ = 0, minor_ = 0, patch_ = 0;
  std::optional<uint64_t> build_;
};

}  // namespace quelvo
