#pragma once
// A record's hash built one member at a time, so that every trial record hashed by its members
// mixes them alike.
#include <cstddef>

namespace quelvo {

class NopayHashMix {
 public:
  explicit NopayHashMix(std::size_t seed) : h_(seed) {}
  void add(std::size_t v) { h_ ^= v + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2); }
  std::size_t value() const { return h_; }

 private:
  std::size_t h_;
};

}  // namespace quelvo
