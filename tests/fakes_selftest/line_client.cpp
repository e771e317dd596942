/*
 * Connects to a Unix socket in the constructor and exchanges text lines over it, with a deadline
 * on each read. Received bytes collect in `buffer_`, from which `readLine` cuts one line at a
 * time, and `readJson` parses what it returns.
 */
#include "line_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace quelvo::fakes::selftest {

LineClient::LineClient(const std::string& socketPath) {
  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof(addr.sun_path) - 1);
  // A failed connect leaves fd_ at -1, which is what `connected` tests.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

LineClient::~LineClient() {
  if (fd_ >= 0) close(fd_);
}

void LineClient::send(const std::string& line) {
  const std::string out = line + "\n";
  size_t done = 0;
  while (done < out.size()) {
    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of SIGPIPE.
    const auto n = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::optional<std::string> LineClient::readLine(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // One recv can bring several lines, so buffered ones are served before end of stream or the
    // deadline counts.
    if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return line;
    }
    if (eof_) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[65536];
    const auto n = recv(fd_, chunk, sizeof(chunk), 0);
    if (n <= 0)
      eof_ = true;
    else
      buffer_.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<nlohmann::json> LineClient::readJson(std::chrono::milliseconds wait) {
  auto line = readLine(wait);
  if (!line) return std::nullopt;
  // Text that is not JSON gives a discarded value, not nullopt.
  return nlohmann::json::parse(*line, nullptr, false);
}

}  // namespace quelvo::fakes::selftest
