#pragma once
// The key pair a trial tunnel is bound to: the public half and its id, from the daemon that holds
// the private half (on this desktop), or from the app's own identity store as a fallback.
#include <memory>
#include <string>

#include "features/nopay/native/nopay_native.h"
#include "foundation/task.h"

namespace quelvo {

struct NopayTestKey {
  std::string keyId;
  std::string publicKey;  // "ssh-ed25519 <base64>"
  bool operator==(const NopayTestKey&) const = default;
};

class NopayKeyProvider {
 public:
  virtual ~NopayKeyProvider() = default;
  virtual Task<NopayTestKey> current() = 0;
  // A fresh key pair replaces the current one.
  virtual Task<NopayTestKey> rotate() = 0;
};

class DaemonNopayKeyProvider : public NopayKeyProvider {
 public:
  explicit DaemonNopayKeyProvider(NopayDaemonCall call);
  Task<NopayTestKey> current() override;
  Task<NopayTestKey> rotate() override;
  // The key of a "trial_key" reply; "key_invalid" unless the id is a non-empty text and the key
  // an Ed25519 OpenSSH line.
  static NopayTestKey keyOf(const NopayJson& reply);

 private:
  Task<NopayTestKey> key(bool rotate);
  NopayDaemonCall call_;
};

// Over the app's own Kestrix identity of the owner "nopay". Not used on this desktop, where the
// daemon holds the trial key.
class KestrixNopayKeyProvider : public NopayKeyProvider {
 public:
  Task<NopayTestKey> current() override;
  Task<NopayTestKey> rotate() override;
};

// What the platform gives the trial: on this desktop the daemon's tunnel and key.
struct NopayPlatformParts {
  std::string platform = "linux";
  bool machineId = true;
  std::string storeName;  // no application store
  std::shared_ptr<NopayNative> native;
  std::shared_ptr<NopayKeyProvider> keys;

  // The clock must outlive the parts.
  static NopayPlatformParts of(const NopayClock& clock, NopayDaemonCall call = {});
};

}  // namespace quelvo
