#pragma once
// A throw-away OpenPGP key in a private GNUPGHOME, made with the real gpg, to sign test manifests.
#include <string>
#include <vector>

#include "services/update/release_key.h"

namespace quelvo::testing {

class GpgKey {
 public:
  // Generates an RSA key (the process's first key per bit size is reused).
  static const GpgKey& shared(int bits = 2048, int index = 0);

  explicit GpgKey(int bits);
  ~GpgKey();
  GpgKey(const GpgKey&) = delete;
  GpgKey& operator=(const GpgKey&) = delete;

  // An armoured detached signature of the document.
  std::string sign(const std::string& document, const std::string& digest = "SHA256",
                   bool textMode = false) const;
  // The key as the updater is configured with it.
  ReleaseKey releaseKey() const { return {publicKeyBase64_, fingerprint_}; }

 private:
  std::string gpg(const std::vector<std::string>& args) const;
  std::string home_;
  std::string publicKeyBase64_;
  std::string fingerprint_;
};

// The binary packet inside an armour, and an armour around binary packets.
std::string dearmorForTest(const std::string& armor);
std::string armorForTest(const std::string& packets);

}  // namespace quelvo::testing
