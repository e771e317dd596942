#pragma once
// The premium protocol's extra facts of a connect attempt: the port used, the port choice in
// force, a short error code of the failure text and the kind of carrier greeting cut. Also
// remembers the endpoint port of every enrolment the application made itself.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

inline constexpr size_t kEnrolledPortsMax = 32;
inline constexpr auto kEnrolledPortLife = std::chrono::seconds(300);
inline constexpr size_t kEnvelopePayloadMaxChars = 65'536;

class KestrixAttemptFacts {
 public:
  // The endpoint port of a freshly enrolled envelope (the enroll reply's data). Never fails.
  static void rememberEnrolled(const std::string& serviceId, const nlohmann::json& replyData);
  static std::optional<int> endpointPort(std::string_view envelopeText);
  // 0 when no port is known.
  static int port(std::string_view configText, const std::string& serviceId);
  // "22", "auto" or "fallback".
  static std::string portChoice(const std::string& serviceId);
  static std::string portChoiceOf(const std::optional<std::string>& override);
  static std::string errorCode(const std::optional<std::string>& text);
  // "silent", "answered_then_silent" or none.
  static std::optional<std::string> sshSilentCut(const std::optional<std::string>& text);

  static void resetForTest();
};

}  // namespace quelvo
