#pragma once
// The vocabulary of premium start failures: refusal codes, start problems and the classifiers
// that other checks reuse. The customer's message key lives on KestrixVPNProtocol.
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

enum class KestrixRefusal {
  deviceRevoked,
  authorizationExpired,
  nodeNotReady,
  serviceInactive,
  nativeUnavailable,
  sessionUnreachable,
  sessionEnded
};

namespace kestrix_refusal {
inline constexpr KestrixRefusal kAll[] = {
    KestrixRefusal::deviceRevoked,     KestrixRefusal::authorizationExpired,
    KestrixRefusal::nodeNotReady,      KestrixRefusal::serviceInactive,
    KestrixRefusal::nativeUnavailable, KestrixRefusal::sessionUnreachable,
    KestrixRefusal::sessionEnded};
std::string_view code(KestrixRefusal refusal);
std::string_view messageKey(KestrixRefusal refusal);
}  // namespace kestrix_refusal

enum class KestrixStartProblemKind { timeout, declined };

enum class KestrixStartProblem { timedOut, declined };

namespace kestrix_start_problem {
inline constexpr KestrixStartProblem kAll[] = {KestrixStartProblem::timedOut,
                                               KestrixStartProblem::declined};
std::string_view code(KestrixStartProblem problem);
std::string_view messageKey(KestrixStartProblem problem);
KestrixStartProblemKind kind(KestrixStartProblem problem);
// The problem a premium start's message names, or none.
std::optional<KestrixStartProblem> fromDetail(const std::optional<std::string>& message);
}  // namespace kestrix_start_problem

// "KestrixRefusal." / "KestrixStartProblem." / "KestrixStartProblemKind." + the member name.
std::string toString(KestrixRefusal refusal);
std::string toString(KestrixStartProblem problem);
std::string toString(KestrixStartProblemKind kind);

class KestrixCachedStart {
 public:
  static bool windowsAdapterBusy(std::string_view text);
  static std::optional<std::string> windowsProfileRejectedKey(std::string_view text);
};

}  // namespace quelvo
