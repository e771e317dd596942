#pragma once

#include <string>
#include <string_view>

typedef struct _GChecksum GChecksum;

namespace quelvo {

// SHA-256 of the bytes as 64 lower-case hex digits.
std::string sha256Hex(std::string_view bytes);

// Incremental SHA-256 for data that arrives in pieces (a downloaded package).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The digest of everything so far as hex; no update is accepted afterwards.
  std::string hexDigest();

 private:
  GChecksum* checksum_;
};

}  // namespace quelvo
