#pragma once
// The shared temporary folder, and reading a file whole.
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace quelvo::testing {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quelvo::testing
