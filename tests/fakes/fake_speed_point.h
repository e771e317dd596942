// A leased speed-test point on loopback: HTTPS at port 19443 of a loopback IPv4 address (a free
// 127.x.y.z unless one is given, so that tests run in parallel) with a certificate made for that
// address, answering GET "/download?bytes=N" with scripted replies. A held reply's body goes out
// only as the test releases bytes, so that fake time can pass between its chunks. Connections run
// on threads of their own with blocking GIO.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvo::fakes {

struct SpeedReply {
  int status = 200;
  // The "Content-Length" sent; the asked count when absent, none when empty.
  std::optional<std::string> contentLength;
  std::vector<std::pair<std::string, std::string>> headers;
  // Bytes sent past the asked count (the body then goes chunked, the length header stays).
  int64_t extraBytes = 0;
  // The body waits for release().
  bool held = false;
};

struct SpeedRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string authorization;
  std::string acceptEncoding;
};

class FakeSpeedPoint {
 public:
  static constexpr int kPort = 19443;
  struct Identity {
    std::string certificateFile;
    std::string keyFile;
  };
  // Makes the server's certificate for the address it listens on.
  using IdentityFor = std::function<Identity(const std::string& address)>;

  // Throws std::runtime_error when the address (or no free one) can be bound.
  explicit FakeSpeedPoint(IdentityFor identity, std::optional<std::string> address = std::nullopt);
  ~FakeSpeedPoint();
  FakeSpeedPoint(const FakeSpeedPoint&) = delete;
  FakeSpeedPoint& operator=(const FakeSpeedPoint&) = delete;

  const std::string& address() const;
  // "https://ADDRESS:19443"
  std::string url() const;

  // One reply per request in order; the last one repeats (a full 200 answer by default).
  void script(std::vector<SpeedReply> replies);
  // Lets `bytes` more bytes of held bodies go out (in pieces of 16 KiB).
  void release(int64_t bytes);
  void releaseAll();
  // Held body bytes sent so far.
  int64_t heldSent() const;

  std::vector<SpeedRequest> requests() const;
  size_t requestCount() const;
  int handshakes() const;
  int failedHandshakes() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace quelvo::fakes
