#pragma once
// The shared temporary folder, and reading a file whole.
#include "support/temp_dir.h"

#include <fstream>
#include <string>

namespace quelvo::testing {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quelvo::testing
