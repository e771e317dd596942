#pragma once
// A whole file read into a string (empty when it cannot be read), for the fixtures that share it.
#include <fstream>
#include <iterator>
#include <string>

namespace quelvo::testing {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace quelvo::testing
