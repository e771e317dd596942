#pragma once
// Checks a detached OpenPGP signature (ASCII armour, one v4 signature packet over a binary
// document, SHA-256/384/512, RSA PKCS#1 v1.5) against the built-in release key.
#include <string_view>

namespace quelvo {

class ReleaseSignature {
 public:
  // True only when the armoured signature is a valid signature of the document by the release
  // key; every parse error or failed check answers false. Never throws.
  static bool verify(std::string_view document, std::string_view armoredSignature) noexcept;
};

}  // namespace quelvo
