// The premium enrolment: prove the device identity to the backend and receive a signed envelope.
// Every wait is followed by an ownership test, and nothing is stored once one has failed.
#include <sodium.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "foundation/base64.h"
#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "foundation/sha256.h"
#include "foundation/single_flight.h"
#include "services/free_vpn/free_session_id.h"
#include "services/my_api/api_endpoint.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/kestrix/kestrix_errors.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/prefs/prefs.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

using nlohmann::json;

constexpr Logger kKestrixEnrolmentLog("KESTRIX");
// Limits how long `preEnrollReplacing` waits, not how long the enrolment may run.
constexpr auto kPreEnrollLimit = std::chrono::seconds(4);

using InFlightKey = std::pair<KestrixEnrollmentKey, int64_t>;

// What a routing save expects of the next envelope: at least this revision, or no routing at all
// when `revision` is empty. `number` tells one save from a later one for the same service.
struct SavedRouting {
  std::optional<int64_t> revision;
  uint64_t number = 0;
};

// Process-wide. Enrolments in flight are keyed by service, owner, profile revision and account
// revision, so a change in one of them starts a new enrolment instead of joining an outdated one.
// `savedRouting` is keyed by owner and service id.
struct EnrolmentState {
  SingleFlight<InFlightKey, std::string> inFlight;
  std::map<std::pair<std::string, std::string>, SavedRouting> savedRouting;
  uint64_t routingCounter = 0;
  ValueNotifier<std::optional<KestrixCorporateKeyRevocation>> corporateKeyRevoked;
};

EnrolmentState& enrolment() { return lastingProcessInstance<EnrolmentState>(); }

// Worked out from the access token at each call, which is how the ownership tests notice that the
// account has changed.
std::string currentOwner() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

[[noreturn]] void stateError(const char* message) { throw StateError(message); }

Task<void> yieldOnce() { co_await readyTask(); }

// Missing preferences read like a service without a corporate scope.
Task<std::optional<std::string>> corporateScopeOf(std::string owner, std::string serviceId) {
  Prefs* prefs = co_await Prefs::instance();
  if (!prefs) co_return std::nullopt;
  co_return prefs->getString("kestrix.corporate.scope." + owner + "." + serviceId);
}

// Stores the envelope for the kinds of service named below and does nothing for others. `owns` is
// tested here and also handed to the store, because storing waits as well. An envelope that yields
// no profile is skipped without an error.
Task<void> remember(std::string serviceId, std::string envelope, std::function<bool()> owns) {
  const bool keep = KestrixProfileCache::isPersonalService(serviceId) ||
                    KestrixProfileCache::isCanary(serviceId) ||
                    KestrixProfileCache::shouldProbe(serviceId);
  if (!keep || !owns()) co_return;
  auto profile = KestrixCachedProfile::fromEnvelope(envelope, currentOwner(), serviceId);
  if (!profile) co_return;
  Task<void> storing = KestrixProfileCache::store(std::move(*profile), owns);
  co_await storing;
}

// Loads the cached profile's device id and prepares the engine options when it belongs to this
// identity. Never fails.
Task<bool> prefetchCanaryDuringConnect(std::string serviceId, std::string keyId,
                                       std::function<bool()> owns) {
  try {
    if (serviceId.empty() || !owns()) co_return false;
    auto profile = KestrixProfileCache::loadOffline(serviceId);
    if (!profile) profile = KestrixProfileCache::load(serviceId);
    // The key must match: a profile made for another key may name another device id, and the grant
    // is fetched per device. The last `owns` test comes after loading, just before work starts for
    // this account.
    if (!profile || profile->keyId != keyId || profile->deviceId.empty() || !owns()) {
      co_return false;
    }
    Task<KestrixStartOptions> preparing = KestrixCanary::prepare(serviceId, profile->deviceId);
    co_await preparing;
    // True tells `_exchange` that the options are prepared and that it needn't do so again from
    // the challenge's device id.
    co_return true;
  } catch (...) {
    // A cancellation must reach the caller; other failures only cost the early preparation.
    rethrowIfCancelled();
    co_return false;
  }
}

Task<void> prepareCanaryQuietly(std::string serviceId, std::string deviceId) {
  try {
    Task<KestrixStartOptions> preparing = KestrixCanary::prepare(serviceId, deviceId);
    co_await preparing;
  } catch (...) {
    rethrowIfCancelled();
  }
}

// The enrolment request's own failure, rethrown as it came.
Task<json> request(std::string serviceId, std::string action, json body, int64_t revision,
                   std::function<bool()> owns) {
  Task<KestrixOwnedWireReply> sending = KestrixApi::_kestrixRequestReply(
      std::move(serviceId), std::move(action), std::move(body), nullptr, revision, owns);
  KestrixOwnedWireReply reply = co_await sending;
  co_return std::move(reply.data);
}

}  // namespace

ValueNotifier<std::optional<KestrixCorporateKeyRevocation>>&
KestrixVPNProtocol::corporateKeyRevoked() {
  return enrolment().corporateKeyRevoked;
}

std::function<Task<KestrixIdentity>(std::string, std::optional<std::string>,
                                    std::function<bool()>)>&
KestrixVPNProtocol::_identityLoader() {
  // Allocated once and not deleted, so the loader isn't destroyed while the process exits. Callers
  // get a reference and can replace the function.
  static auto* loader = new std::function<Task<KestrixIdentity>(
      std::string, std::optional<std::string>, std::function<bool()>)>(
      [](std::string owner, std::optional<std::string> scope, std::function<bool()> isCurrent) {
        return KestrixIdentityStore::load(std::move(owner), true, std::move(scope),
                                          std::move(isCurrent));
      });
  return *loader;
}

void KestrixVPNProtocol::resetEnrolmentForTest() {
  auto& s = enrolment();
  s.inFlight = {};
  s.savedRouting.clear();
  s.routingCounter = 0;
  s.corporateKeyRevoked.setValue(std::nullopt);
  // Puts the default loader back in case a test has replaced it.
  _identityLoader() = [](std::string owner, std::optional<std::string> scope,
                         std::function<bool()> isCurrent) {
    return KestrixIdentityStore::load(std::move(owner), true, std::move(scope),
                                      std::move(isCurrent));
  };
}

// A snapshot to compare later: a different owner or a moved profile revision makes a new key
// unequal to it.
KestrixEnrollmentKey KestrixVPNProtocol::_enrollmentKey(const std::string& serviceId) {
  return {serviceId, currentOwner(), KestrixProfileCache::revisionFor(serviceId)};
}

Task<bool> KestrixVPNProtocol::preEnrollReplacing(std::string serviceId) {
  // Callers that start together share the enrolment (`_enrollShared`), not the answer: the first
  // to resume invalidates the profile, which moves the key on, so the others answer false and
  // their callers invalidate again.
  const KestrixEnrollmentKey before = _enrollmentKey(serviceId);
  try {
    Task<std::string> enrolling = _enrollShared(serviceId);
    // Taken before the task is moved away, since it is the only way back to the enrolment after a
    // timeout. Being weak, it doesn't keep a finished enrolment alive.
    const std::weak_ptr<Task<std::string>::State> late = enrolling.state();
    Task<std::optional<std::string>> limited = withTimeout(std::move(enrolling), kPreEnrollLimit);
    const std::optional<std::string> envelope = co_await limited;
    if (!envelope) {
      // The enrolment runs on and ends superseded; that end is expected, not an error.
      if (const auto state = late.lock()) {
        // Calling `get` takes the late exception so that it doesn't count as unhandled. The
        // callback holds the state weakly; a strong reference would let the state own a callback
        // that owns the state.
        Task<std::string>(state).onDone([late] {
          if (const auto ended = late.lock()) {
            try {
              Task<std::string>(ended).get();
            } catch (...) {
            }
          }
        });
      }
      // Caught just below, so a timeout is logged and answered with false like other failures.
      throw OperationTimeout();
    }
    // The key has moved on while enrolling, so the profile was changed by someone else and must
    // not be invalidated here.
    if (!(_enrollmentKey(serviceId) == before)) co_return false;
    Task<void> invalidating = KestrixProfileCache::invalidate(serviceId);
    co_await invalidating;
    co_return true;
  } catch (...) {
    rethrowIfCancelled();
    kKestrixEnrolmentLog.debug("KESTRIX recovery pre-enroll failed: {}",
                               failureReason(std::current_exception()));
  }
  co_return false;
}

// True when the enrolment succeeded and the key is still the one from the start. Failures are
// logged and answered with false, which leaves the enrolment to the connect; a cancellation is
// passed on.
Task<bool> KestrixVPNProtocol::preEnroll(std::string serviceId) {
  const KestrixEnrollmentKey before = _enrollmentKey(serviceId);
  try {
    Task<std::string> enrolling = _enrollShared(serviceId);
    co_await enrolling;
    co_return _enrollmentKey(serviceId) == before;
  } catch (...) {
    rethrowIfCancelled();
    kKestrixEnrolmentLog.debug("KESTRIX pre-enroll deferred to the connect: {}",
                               failureReason(std::current_exception()));
  }
  co_return false;
}

// Runs one enrolment for callers with the same key and account revision; the later ones get the
// first one's envelope or failure. Without a given scope it captures the current account's.
Task<std::string> KestrixVPNProtocol::_enrollShared(std::string serviceId,
                                                    std::optional<AccountRequestScope> given) {
  const AccountRequestScope scope = given ? *given : MyAPI::captureAccountRequestScope();
  scope.requireCurrent();
  const KestrixEnrollmentKey key = _enrollmentKey(serviceId);
  const int64_t revision = scope.expectedAccountRevision();
  Task<std::string> joined = enrolment().inFlight.run(
      InFlightKey{key, revision}, [serviceId, scope, key, revision]() -> Task<std::string> {
        // Everything is captured by value because the run can outlast the caller that started it.
        const std::function<bool()> shared = [serviceId, scope, key, revision] {
          return scope.isCurrent() && _enrollmentKey(serviceId) == key &&
                 MyAPI::accountRevision().value() == revision;
        };
        Task<std::string> enrolling = _enroll(serviceId, scope);
        std::string envelope = co_await enrolling;
        // Tested before storing, so that an outdated envelope isn't remembered, and again
        // afterwards because storing waits and the account may change meanwhile.
        if (!shared()) stateError(kKestrixEnrollmentSuperseded);
        Task<void> remembering = remember(serviceId, envelope, shared);
        co_await remembering;
        if (!shared()) stateError(kKestrixEnrollmentSuperseded);
        co_return envelope;
      });
  co_return co_await joined;
}

// Runs `attempt`, and after a `deviceRevoked` refusal runs `rotate` and `attempt` once more. Other
// failures are rethrown as they came, and so is a refusal when rotation isn't allowed.
Task<std::string> KestrixVPNProtocol::retryOnceWithFreshKey(
    bool rotationAllowed, std::function<Task<std::string>()> attempt,
    std::function<Task<void>()> rotate) {
  std::exception_ptr first;
  try {
    Task<std::string> trying = attempt();
    co_return co_await trying;
  } catch (...) {
    // Kept for use after the handler, because C++ doesn't allow `co_await` inside a catch block.
    first = std::current_exception();
  }
  if (!rotationAllowed || refusalOf(first) != KestrixRefusal::deviceRevoked) {
    std::rethrow_exception(first);
  }
  Task<void> rotating = rotate();
  co_await rotating;
  // Outside the try block: a second refusal goes straight to the caller, so there is one rotation
  // at most.
  Task<std::string> again = attempt();
  co_return co_await again;
}

// Enrols with the stored identity and decides what a revoked key leads to. Personal services may
// rotate to a fresh key; "free:" services and those with a corporate scope may not.
Task<std::string> KestrixVPNProtocol::_enroll(std::string serviceId, AccountRequestScope scope) {
  scope.requireCurrent();
  // Shared with the attempt and the rotation, which may adopt a new key.
  struct Run {
    std::string serviceId;
    AccountRequestScope scope;
    // `owns` compares with this field through the shared pointer, so a key adopted by `rotate`
    // takes effect in the second attempt at once.
    KestrixEnrollmentKey key;
    std::optional<std::string> corporateScope;
    // Empty until an identity has been loaded; names the key that `rotate` is to discard.
    std::optional<std::string> keyInUse;
  };
  auto run = std::make_shared<Run>(Run{serviceId, scope, _enrollmentKey(serviceId), {}, {}});
  const std::function<bool()> owns = [run] {
    return run->scope.isCurrent() && currentOwner() == run->scope.owner() &&
           MyAPI::accountRevision().value() == run->scope.expectedAccountRevision() &&
           _enrollmentKey(run->serviceId) == run->key;
  };

  Task<std::optional<std::string>> reading = corporateScopeOf(scope.owner(), serviceId);
  run->corporateScope = co_await reading;
  if (!owns()) stateError(kEnrollmentOwnershipChanged);
  // `rfind` at position 0 is a prefix test: "free:ab" gives 0, while "my-free:ab" gives npos.
  const bool rotationAllowed = serviceId.rfind("free:", 0) != 0 && !run->corporateScope;

  const std::function<Task<std::string>()> attempt = [run, owns]() -> Task<std::string> {
    if (!owns()) stateError(kEnrollmentOwnershipChanged);
    const auto ownsIdentity = [run, owns] { return run->scope.isCurrent() && owns(); };
    if (!ownsIdentity()) stateError(kKestrixIdentityOwnershipChanged.data());
    // Read again for each attempt, as the scope may have changed since the enrolment began and it
    // decides which identity is loaded.
    Task<std::optional<std::string>> rereading =
        corporateScopeOf(run->scope.owner(), run->serviceId);
    const std::optional<std::string> corporate = co_await rereading;
    if (!ownsIdentity()) stateError(kKestrixIdentityOwnershipChanged.data());
    Task<KestrixIdentity> loading = _identityLoader()(run->scope.owner(), corporate, owns);
    KestrixIdentity identity = co_await loading;
    struct Wipe {
      KestrixSeed seed;
      ~Wipe() { seed.wipe(); }
    } wipe{identity.seed};
    if (!ownsIdentity()) stateError(kKestrixIdentityOwnershipChanged.data());
    // Set before the exchange, since it is the exchange that may report the key as revoked.
    run->keyInUse = identity.keyId;
    if (!owns()) stateError(kEnrollmentOwnershipChanged);
    Task<std::string> exchanging = _exchange(run->serviceId, identity, run->scope, owns);
    std::string envelope = co_await exchanging;
    if (!owns()) stateError(kEnrollmentOwnershipChanged);
    co_return envelope;
  };

  const std::function<Task<void>()> rotate = [run, owns]() -> Task<void> {
    if (!owns()) stateError(kEnrollmentOwnershipChanged);
    const auto require = [run] {
      if (!run->scope.isCurrent()) stateError(kKestrixIdentityOwnershipChanged.data());
    };
    // Looser than `owns` for a reason: invalidating the profile moves its revision, so `owns`
    // would turn false halfway through the rotation.
    const std::function<bool()> rotationOwns = [run] { return run->scope.isCurrent(); };
    require();
    Task<std::optional<std::string>> reading = corporateScopeOf(run->scope.owner(), run->serviceId);
    const std::optional<std::string> corporate = co_await reading;
    require();
    Task<void> discarding =
        KestrixIdentityStore::rotate(run->scope.owner(), run->keyInUse, corporate, rotationOwns);
    co_await discarding;
    require();
    Task<void> invalidating = KestrixProfileCache::invalidate(run->serviceId, rotationOwns);
    co_await invalidating;
    require();
    Task<void> recording = ConnectionEvents::kestrixKeyRotated(run->serviceId);
    co_await recording;
    const KestrixEnrollmentKey now = _enrollmentKey(run->serviceId);
    const KestrixEnrollmentKey& was = run->key;
    // Adopts the new key only if the rotation's own invalidation explains the change. If
    // `revision.second` was 4, then 5 is adopted; 6 means someone else changed the profile too, so
    // the old key stays and the next `owns` test ends the enrolment.
    if (run->scope.isCurrent() && now.serviceId == was.serviceId && now.owner == was.owner &&
        now.revision.first == was.revision.first &&
        now.revision.second == was.revision.second + 1) {
      run->key = now;
    }
  };

  std::exception_ptr failure;
  try {
    Task<std::string> enrolling = retryOnceWithFreshKey(rotationAllowed, attempt, rotate);
    co_return co_await enrolling;
  } catch (...) {
    failure = std::current_exception();
  }
  // A corporate key isn't rotated here. Listeners are told only while the account is still the
  // same, but the caller gets the specific error in both cases.
  if (run->corporateScope && refusalOf(failure) == KestrixRefusal::deviceRevoked) {
    if (owns())
      corporateKeyRevoked().setValue(KestrixCorporateKeyRevocation{run->scope.owner(), serviceId});
    throw CorporateDeviceKeyRevoked();
  }
  std::rethrow_exception(failure);
}

// Asks for a challenge, signs it with the identity's seed, sends the signature and tests the
// envelope that comes back. The envelope is returned only if its signature, service, routing and
// credential all fit.
Task<std::string> KestrixVPNProtocol::_exchange(std::string serviceId, KestrixIdentity identity,
                                                AccountRequestScope scope,
                                                std::function<bool()> enrolmentOwns) {
  scope.requireCurrent();
  const std::function<bool()> owns = [scope, enrolmentOwns] {
    return scope.isCurrent() && enrolmentOwns();
  };
  const auto require = [&owns] {
    if (!owns()) stateError(kKestrixAuthorizationOwnershipChanged);
  };
  Task<void> yielding = yieldOnce();
  co_await yielding;
  require();

  const int64_t revision = scope.expectedAccountRevision();
  Task<json> challenging =
      request(serviceId, "challenge",
              json{{"key_id", identity.keyId}, {"public_key", identity.publicKey}}, revision, owns);
  // Started while the challenge is under way, so the options' preparation overlaps with the
  // network wait.
  Task<bool> prefetching = prefetchCanaryDuringConnect(serviceId, identity.keyId, owns);
  const json challenge = co_await challenging;
  const bool prepared = co_await prefetching;
  require();
  acceptChallengeAnswer(challenge);

  const std::string text = challenge.at("challenge").get<std::string>();
  unsigned char signature[crypto_sign_BYTES];
  {
    // The key pair is derived from the seed for this one signature; the block limits how long the
    // secret key exists.
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    static const bool sodiumReady = sodium_init() >= 0;
    (void)sodiumReady;
    crypto_sign_seed_keypair(publicKey, secretKey, identity.seed.data());
    // Signs the bytes of the challenge text as received, without a terminating zero. The length
    // output is null because a detached signature has the fixed size `crypto_sign_BYTES`.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size(), secretKey);
    // Unlike a plain memset before the end of a scope, `sodium_memzero` isn't optimised away.
    sodium_memzero(secretKey, sizeof secretKey);
  }
  const std::string encoded =
      base64Encode(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature));
  sodium_memzero(signature, sizeof signature);
  Task<void> yieldingAgain = yieldOnce();
  co_await yieldingAgain;
  require();

  const json body = {{"challenge_id", challenge.at("challenge_id")}, {"signature", encoded}};
  std::string deviceId;
  // Needed when the cached profile gave no usable device id, as on a first enrolment. If the
  // challenge has no text id either, `deviceId` stays empty and nothing is prepared.
  if (!prepared) {
    const json* id = jsonMember(challenge, "device_id");
    if (id && id->is_string()) deviceId = id->get<std::string>();
  }
  Task<json> enrolling = request(serviceId, "enroll", body, revision, owns);
  // Also runs beside the request, and is awaited before the ownership test that follows.
  Task<void> preparing = deviceId.empty() ? readyTask() : prepareCanaryQuietly(serviceId, deviceId);
  const json data = co_await enrolling;
  co_await preparing;
  // Written anew from the parsed reply, so spacing and member order can differ from what the
  // server sent; the members' values stay the same.
  const std::string envelope = data.dump();
  require();

  Result<json> verified = verifyEnvelope(envelope);
  if (!verified.ok()) throw KestrixFormatError(verified.error().message);
  const json payload = verified.value();
  if (!profileMatchesService(payload, serviceId))
    throw KestrixFormatError(kKestrixIdentityMismatch);
  // Refuses an envelope that doesn't yet reflect a routing save still waiting to be applied.
  if (!routingSatisfiesSave(serviceId, envelope, payload)) {
    throw KestrixFormatError(kKestrixSavedRoutingNotApplied);
  }
  require();
  const json* credential = jsonMember(payload, "credential");
  if (!credential || !credential->is_object())
    throw KestrixFormatError("KESTRIX malformed credential");
  const json* keyId = jsonMember(*credential, "key_id");
  const json* publicKey = jsonMember(*credential, "public_key");
  // Both values must equal this identity's, so an envelope issued for another device key is
  // refused. A member that isn't text compares unequal.
  if (!keyId || !publicKey || *keyId != identity.keyId || *publicKey != identity.publicKey) {
    throw KestrixFormatError(kKestrixForeignCredential);
  }
  if (!owns()) stateError(kOriginalEnrollmentChanged);
  co_return envelope;
}

// Tests the shape before anything is signed: three text members, a non-empty id and a date that
// can be parsed.
bool KestrixVPNProtocol::usableChallenge(const json& reply) {
  if (!reply.is_object()) return false;
  const json* challenge = jsonMember(reply, "challenge");
  const json* id = jsonMember(reply, "challenge_id");
  const json* expires = jsonMember(reply, "expires_at");
  if (!challenge || !challenge->is_string() || !id || !id->is_string() || !expires ||
      !expires->is_string()) {
    return false;
  }
  const auto& text = challenge->get_ref<const std::string&>();
  // Counts characters, not bytes: "é" is two bytes but one character towards the limit.
  const glong characters = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
  return characters >= 1 && static_cast<size_t>(characters) <= kKestrixMaxChallengeChars &&
         !id->get_ref<const std::string&>().empty() &&
         parseLenientDate(expires->get_ref<const std::string&>()).has_value();
}

void KestrixVPNProtocol::acceptChallengeAnswer(const json& reply) {
  if (!usableChallenge(reply)) throw KestrixFormatError(kKestrixInvalidChallenge);
}

// Keeps free and paid profiles apart. Service "free:abc" needs a profile of type "free" whose
// session is "abc", the id without its five-character prefix. Other services refuse type "free"
// and a session that isn't null.
bool KestrixVPNProtocol::profileMatchesService(const json& payload, const std::string& serviceId) {
  if (!payload.is_object()) return false;
  const json* type = jsonMember(payload, "profile_type");
  const json* session = jsonMember(payload, "free_session_id");
  const bool isFree = type && type->is_string() && type->get<std::string>() == "free";
  if (serviceId.rfind("free:", 0) == 0) {
    return isFreeSessionId(serviceId) && isFree && session && session->is_string() &&
           session->get<std::string>() == serviceId.substr(5);
  }
  return !isFree && (!session || session->is_null());
}

// Registers what the next envelope for this owner and service must contain, replacing an earlier
// entry. The returned function withdraws it, and holds the key by value so that a later change of
// account doesn't matter.
std::function<void()> KestrixVPNProtocol::requireSavedRouting(
    const std::string& serviceId, std::optional<int64_t> routingRevision) {
  auto& s = enrolment();
  const uint64_t number = ++s.routingCounter;
  const auto key = std::make_pair(currentOwner(), serviceId);
  s.savedRouting[key] = SavedRouting{routingRevision, number};
  return [key, number] {
    auto& routing = enrolment().savedRouting;
    const auto it = routing.find(key);
    // Erases only its own entry: if save 7 was replaced by save 8, the function from save 7 finds
    // number 8 and leaves it alone.
    if (it != routing.end() && it->second.number == number) routing.erase(it);
  };
}

// True when no save is waiting. Otherwise the routing text in the envelope is tied to the signed
// payload by its digest and then compared with the awaited revision.
bool KestrixVPNProtocol::routingSatisfiesSave(const std::string& serviceId,
                                              std::string_view envelope, const json& payload) {
  try {
    const auto& routing = enrolment().savedRouting;
    const auto it = routing.find(std::make_pair(currentOwner(), serviceId));
    if (it == routing.end()) return true;
    const json outer = parseJsonBounded(envelope);
    if (!outer.is_object()) return false;
    const json* text = jsonMember(outer, "routing");
    const json* digest = jsonMember(payload, "routing_sha256");
    // The save expects no routing, so both the text and its digest must be missing or empty; one
    // without the other fails.
    if (!it->second.revision) {
      const bool noRouting = !text || (text->is_string() && text->get<std::string>().empty());
      const bool noDigest = !digest || (digest->is_string() && digest->get<std::string>().empty());
      return noRouting && noDigest;
    }
    if (!text || !text->is_string() || text->get<std::string>().empty() || !digest ||
        !digest->is_string()) {
      return false;
    }
    const std::string& routingText = text->get_ref<const std::string&>();
    // The digest covers the exact text, so it is tested before the text is parsed.
    if (sha256Hex(routingText) != digest->get<std::string>()) return false;
    const json parsed = parseJsonBounded(routingText);
    const json* revision = parsed.is_object() ? jsonMember(parsed, "revision") : nullptr;
    // A newer revision also satisfies the save: with 5 awaited, 5 and 6 pass and 4 fails.
    return revision && revision->is_number_integer() &&
           revision->get<int64_t>() >= *it->second.revision;
  } catch (...) {
    // Text that can't be parsed counts as a save not applied, which makes `_exchange` refuse the
    // envelope.
    return false;
  }
}

}  // namespace quelvo
