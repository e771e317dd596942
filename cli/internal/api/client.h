#pragma once
// The command-line client's connection to the backend's HTTPS JSON API: one pipeline for
// every call (identity headers, bearer, refresh cookie, envelope, typed errors, one refresh and
// retry after a 401), token generations so that a reply of a replaced session is never
// adopted, and the choice of API base among the built-in ones (parallel health probes,
// a switch after a network failure, memory of the base that last worked).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/api/errors.h"
#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/json.h"

namespace kestrix::core::split {
struct Config;
}

namespace quelvovpn::api {

using base::Json;

struct Service;
struct DeviceLink;
struct Device;
struct DeviceLinkInfo;
using namespace std::chrono_literals;

inline constexpr auto kExchangeTimeout = 45s;
inline constexpr auto kProbeTimeout = 5s;
inline constexpr auto kPrimaryRecheckDelay = 20s;
inline constexpr auto kMemoryLifetime = 12h;
inline constexpr auto kMemoryFutureSlack = 60s;
inline constexpr std::size_t kMaxBodyBytes = 16u << 20;
inline constexpr std::size_t kMaxProbeBodyBytes = 64u << 10;
inline constexpr std::size_t kMaxMemoryBytes = 4096;
inline constexpr const char* kBasesEnv = "QUELVOVPN_API_BASES";

// The seven built-in API bases, primary first: QUELVOVPN_API_BASES (comma-separated) when
// set, else the build's defaults.
std::vector<std::string> builtinBases();

// A base must be https, or http on a loopback host (so tokens never travel in the clear).
base::Error checkBase(std::string_view base);

struct Identity {
  std::string Platform;
  std::string Version;
  std::string Install;
  std::string Device;
};

// Answers whether a base is healthy; must return soon after its context ends.
using ProbeFn = std::function<bool(const base::Context& ctx, const std::string& base)>;

// "GET <base>/api/health" within 5 s: healthy when 200 with {"status":"success"}.
bool probeEndpoint(const base::Context& ctx, const std::string& base);

// Probes every base at once; the first healthy one in list order once every base before it
// answered unhealthy, or, when 5 s pass first, the first healthy one among those that answered.
// -1 when none. onAnswer (tests) hears each answer as it is taken.
int firstHealthy(const base::Context& ctx, base::Clock& clock,
                 const std::vector<std::string>& bases, const ProbeFn& probe,
                 const std::function<void(int, bool)>& onAnswer = nullptr);

// Switches of one call of the pipeline.
struct CallOptions {
  bool authenticated = false;  // send the bearer; a 401 leads to one refresh and retry
  bool refreshCookie = false;  // send the "refresh_token" cookie
  bool retried = false;        // no refresh-and-retry
  std::optional<std::chrono::milliseconds> timeout;  // replaces the 45 s
  std::optional<std::uint64_t> generation;           // the token generation the call belongs to
};

class Client {
 public:
  using TokensFn = std::function<void(const std::string& access, const std::string& refresh)>;

  // For tests and development: the built-in list, the probe, the clock, hooks.
  struct Options {
    std::optional<std::vector<std::string>> builtins;
    ProbeFn probe;
    base::Clock* clock = nullptr;
    std::function<void()> onRecheckDone;
  };

  // base: trailing "/" dropped. When it is one of the built-in bases the candidates are that
  // base and the other built-ins in order; any other base is the only candidate.
  static std::unique_ptr<Client> New(std::string base, Identity identity);
  static std::unique_ptr<Client> New(std::string base, Identity identity, Options options);
  ~Client();

  void SetTokens(const std::string& access, const std::string& refresh);
  std::pair<std::string, std::string> Tokens() const;
  std::string Base() const;
  std::uint64_t Generation() const;
  bool HasFreeVpn() const;
  void OnTokens(TokensFn fn);
  std::vector<std::string> Endpoints() const;
  const Identity& identity() const { return identity_; }

  // Under the write lock: when the generation is still `generation`, replace the tokens given
  // (nullopt keeps one), start a new generation and answer the new pair; else ErrSessionChanged.
  base::Result<std::pair<std::string, std::string>> adoptSession(
      std::uint64_t generation, const std::optional<std::string>& access,
      const std::optional<std::string>& refresh);
  // Calls OnTokens (when set) with the current tokens, outside every lock.
  void notifyTokens();

  // The one entry of every endpoint wrapper: method, path (beginning with /api/), a JSON body
  // or none, where the payload goes (raw JSON) or none.
  base::Error Do(const base::Context& ctx, std::string_view method, std::string_view path,
                 const std::optional<Json>& body, Json* out, const CallOptions& options);

  // path, or path "?" and the non-empty parameters form-encoded, sorted by name.
  static std::string Query(std::string_view path, const std::map<std::string, std::string>& params);

  // The memory file of the base that last worked; ignored when empty or with one candidate.
  void SetEndpointMemory(const std::string& path);

  // Services (services.cpp): the account's VPNs, one of them by what the user typed, whether the
  // free tariff is active (never fails: false), and saving the split configuration.
  base::Result<std::vector<api::Service>> Services(const base::Context& ctx);
  base::Result<api::Service> Service(const base::Context& ctx, std::string_view wanted);
  bool HasFreeVpn(const base::Context& ctx);
  base::Result<kestrix::core::split::Config> SaveSplitConfig(
      const base::Context& ctx, const kestrix::core::split::Config& config);

  // Signing in and out (auth.cpp).
  base::Error SignIn(const base::Context& ctx, const std::string& email,
                     const std::string& password);
  base::Result<api::DeviceLink> StartDeviceLink(const base::Context& ctx,
                                                const std::string& deviceName);
  // "pending", "approved" (the link's tokens adopted), "denied" or "expired".
  base::Result<std::string> PollDeviceLink(const base::Context& ctx, api::DeviceLink& link);
  // Polls until the link is decided or expires; ends at once with the context.
  base::Result<std::string> WaitForDeviceLink(const base::Context& ctx, api::DeviceLink& link);
  base::Error Logout(const base::Context& ctx);

  // The account's signed-in devices (devices.cpp).
  base::Result<std::vector<api::Device>> Devices(const base::Context& ctx);
  base::Error RevokeDevice(const base::Context& ctx, std::int64_t id);
  base::Result<std::int64_t> RevokeOtherDevices(const base::Context& ctx);
  base::Result<api::DeviceLinkInfo> DeviceLinkInfo(const base::Context& ctx, std::string_view code);
  base::Error ApproveDeviceLink(const base::Context& ctx, std::string_view code, bool deny);

 private:
  Client(std::string base, Identity identity, Options options);

  struct Reply;
  base::Error attempt(const base::Context& ctx, std::string_view method, std::string_view path,
                      const std::optional<Json>& body, Json* out, const CallOptions& options,
                      std::uint64_t gen);
  base::Error request(const base::Context& ctx, const std::string& base, std::string_view method,
                      std::string_view path, const std::optional<Json>& body, Json* out,
                      const CallOptions& options, std::uint64_t gen);
  base::Error captureCookies(const std::vector<std::pair<std::string, std::string>>& cookies,
                             std::uint64_t gen);
  base::Error refreshFor(const base::Context& ctx, std::uint64_t gen);

  base::Error prepareEndpoint(const base::Context& ctx);
  std::string switchEndpoint(const base::Context& ctx, const std::set<std::string>& tried,
                             const std::string& failed);
  void adoptEndpoint(const std::string& base);
  void rememberEndpoint(const std::string& base);
  void recheckPrimary(std::string primary, std::string remembered, base::SteadyTime due);

  base::Clock& clock_;
  ProbeFn probe_;
  std::function<void()> onRecheckDone_;
  Identity identity_;
  base::Error baseError_;  // a base that may not carry tokens

  mutable std::mutex selectMu_;  // taken before mu_, never after
  std::vector<std::string> endpoints_;
  bool initialized_ = false;
  std::string memoryPath_;

  mutable std::shared_mutex mu_;
  std::string base_;
  std::string access_;
  std::string refresh_;
  bool hasFreeVpn_ = false;
  std::uint64_t generation_ = 0;
  TokensFn onTokens_;

  base::CancelContext lifetime_;  // ends the background re-check with the client
  std::thread recheck_;
};

}  // namespace quelvovpn::api
