#pragma once
// The application names its assets from the project folder ("assets/images/..."); the toolkit
// resolves names against the assets folder itself.
#include <string>

namespace quelvo {

inline std::string appAsset(const std::string& name) {
  constexpr std::string_view prefix = "assets/";
  return name.starts_with(prefix) ? name.substr(prefix.size()) : name;
}

}  // namespace quelvo
