// A blocking client of the daemon socket for the self-tests: one connection, lines in and out.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quelvo::fakes::selftest {

class LineClient {
 public:
  explicit LineClient(const std::string& socketPath);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(const std::string& line);  // adds the line feed
  void send(const nlohmann::json& request) { send(request.dump()); }
  // The next line without its line feed; nothing on end of stream or after the wait.
  std::optional<std::string> readLine(std::chrono::milliseconds wait = std::chrono::seconds(5));
  std::optional<nlohmann::json> readJson(std::chrono::milliseconds wait = std::chrono::seconds(5));
  bool atEof() const { return eof_; }

 private:
  int fd_ = -1;
  bool eof_ = false;
  std::string buffer_;
};

}  // namespace quelvo::fakes::selftest
