/*
 * Supplies the key id and public key for the trial, and assembles the platform parts around the
 * daemon-backed source. That source sends one "trial_key" request for both reading and rotating
 * and checks the reply before handing it out. The other loads a stored identity, wipes its seed
 * and passes on just the id and the public half.
 */
#include "features/nopay/native/nopay_keys.h"

#include <utility>

#include "services/my_vpn/kestrix/kestrix_identity_store.h"

namespace quelvo {

namespace {

constexpr const char* kNopayKeyOwner = "nopay";

}  // namespace

DaemonNopayKeyProvider::DaemonNopayKeyProvider(NopayDaemonCall call) : call_(std::move(call)) {}

NopayTestKey DaemonNopayKeyProvider::keyOf(const NopayJson& reply) {
  const NopayJson& id = nopayMember(reply, "key_id");
  const NopayJson& key = nopayMember(reply, "public_key");
  if (!id.is_string() || id.get_ref<const std::string&>().empty() || !key.is_string() ||
      !key.get_ref<const std::string&>().starts_with("ssh-ed25519 ")) {
    throw NopayNativeException("key_invalid");
  }
  return {id.get<std::string>(), key.get<std::string>()};
}

Task<NopayTestKey> DaemonNopayKeyProvider::key(bool rotate) {
  std::optional<NopayOrderedJson> params;
  if (rotate) params = NopayOrderedJson{{"rotate", true}};
  // The coroutine keeps its own copy of the call, and keyOf is static, so nothing after the await
  // touches the provider.
  auto call = call_;
  Task<NopayJson> asking = call("trial_key", std::move(params), std::nullopt);
  const NopayJson reply = co_await asking;
  co_return keyOf(reply);
}

Task<NopayTestKey> DaemonNopayKeyProvider::current() { return key(false); }

Task<NopayTestKey> DaemonNopayKeyProvider::rotate() { return key(true); }

Task<NopayTestKey> KestrixNopayKeyProvider::current() {
  Task<KestrixIdentity> loading = KestrixIdentityStore::load(kNopayKeyOwner, false);
  KestrixIdentity identity = co_await loading;
  identity.seed.wipe();
  co_return NopayTestKey{identity.keyId, identity.publicKey};
}

Task<NopayTestKey> KestrixNopayKeyProvider::rotate() {
  Task<KestrixIdentity> loading = KestrixIdentityStore::load(kNopayKeyOwner, false);
  KestrixIdentity identity = co_await loading;
  identity.seed.wipe();
  // The id loaded above goes with the request; the answer is then read back through current(),
  // since `identity` still holds what was loaded before the rotation.
  Task<void> rotating = KestrixIdentityStore::rotate(kNopayKeyOwner, identity.keyId);
  co_await rotating;
  Task<NopayTestKey> fresh = current();
  co_return co_await fresh;
}

NopayPlatformParts NopayPlatformParts::of(const NopayClock& clock, NopayDaemonCall call) {
  NopayPlatformParts parts;
  // Without a call of its own, both talk to the daemon.
  parts.native = call ? std::make_shared<DaemonNopayNative>(clock, call)
                      : std::make_shared<DaemonNopayNative>(clock);
  // Filled in only after the native side is built, whose constructor supplies its own default for
  // an empty call.
  if (!call) call = nopayDaemonCall();
  parts.keys = std::make_shared<DaemonNopayKeyProvider>(call);
  return parts;
}

}  // namespace quelvo
