#pragma once
// The release signing key the updater trusts: the body of an OpenPGP v4 RSA public-key packet
// (base64) and its v4 fingerprint (40 upper-case hex digits). A build replaces the built-in pair
// with -DQUELVO_RELEASE_KEY=... -DQUELVO_RELEASE_FINGERPRINT=...
#include <optional>
#include <string>

namespace quelvo {

struct ReleaseKey {
  std::string publicKeyBase64;
  std::string fingerprint;

  // The key of this build, or the one a ReleaseKeyOverride installed.
  static ReleaseKey current();
};

// Tests: trusts another key while it lives (nests).
class ReleaseKeyOverride {
 public:
  explicit ReleaseKeyOverride(ReleaseKey key);
  ~ReleaseKeyOverride();
  ReleaseKeyOverride(const ReleaseKeyOverride&) = delete;
  ReleaseKeyOverride& operator=(const ReleaseKeyOverride&) = delete;

 private:
  std::optional<ReleaseKey> previous_;
};

// Bumped whenever the trusted key changes, so that a parsed copy can tell it is stale.
unsigned releaseKeyGeneration();

}  // namespace quelvo
