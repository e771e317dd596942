#pragma once
// One reply of the daemon control socket. Every daemon call ends in one of these; none throws.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

// The client's own failure codes (every failure that did not come from the daemon).
inline constexpr const char* kDaemonUnavailable = "daemon_unavailable";
inline constexpr const char* kDaemonPermissionDenied = "permission_denied";
inline constexpr const char* kDaemonTimeout = "daemon_timeout";
inline constexpr const char* kDaemonTransport = "daemon_transport";

class DaemonReply {
 public:
  static DaemonReply success(nlohmann::json data);
  static DaemonReply failure(std::optional<std::string> code, std::optional<std::string> message);
  // The reply object of a reply line: ok only when "ok" is the JSON value true.
  static DaemonReply fromReplyObject(const nlohmann::json& reply);

  bool ok() const { return ok_; }
  // Null unless ok.
  const nlohmann::json& data() const { return data_; }
  const std::optional<std::string>& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  bool hasCode(const char* code) const { return code_ && *code_ == code; }

  // The data when it is an object, else an empty object.
  nlohmann::json dataMap() const;
  // The object elements of the data when it is a list, else nothing.
  std::vector<nlohmann::json> dataList() const;
  // "DaemonReply(ok)" or "DaemonReply(" + code + ": " + message + ")".
  std::string toString() const;

 private:
  DaemonReply() = default;
  bool ok_ = false;
  nlohmann::json data_;
  std::optional<std::string> code_;
  std::optional<std::string> message_;
};

}  // namespace quelvo
