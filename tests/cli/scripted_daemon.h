#pragma once
// A daemon stand-in on a Unix socket that answers each request line with scripted raw lines,
// for the framing cases (oversized, empty or foreign lines) that a well-behaved daemon never sends.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace quelvovpn::test {

class ScriptedDaemon {
 public:
  static constexpr const char* kClose = "\x01close";
  // Answers one request (its raw line) with the lines to send back, each without its line feed;
  // the line kClose closes the connection instead.
  using Script = std::function<std::vector<std::string>(const nlohmann::json& request)>;

  ScriptedDaemon(std::string path, Script script)
      : path_(std::move(path)), script_(std::move(script)) {
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 4);
    thread_ = std::thread([this] { run(); });
  }

  ~ScriptedDaemon() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    {
      std::lock_guard lock(mu_);
      if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
    }
    thread_.join();
    ::close(listen_);
    ::unlink(path_.c_str());
  }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mu_);
    return requests_;
  }
  const std::string& path() const { return path_; }

 private:
  void run() {
    while (!stop_) {
      const int c = ::accept(listen_, nullptr, nullptr);
      if (c < 0) return;
      {
        std::lock_guard lock(mu_);
        conn_ = c;
      }
      serve(c);
      {
        std::lock_guard lock(mu_);
        conn_ = -1;
      }
      ::close(c);
    }
  }

  void serve(int c) {
    std::string buf;
    char chunk[4096];
    for (;;) {
      const auto nl = buf.find('\n');
      if (nl == std::string::npos) {
        const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buf.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      const std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      {
        std::lock_guard lock(mu_);
        requests_.push_back(line);
      }
      for (const auto& out : script_(nlohmann::json::parse(line))) {
        if (out == kClose) return;
        const std::string framed = out + "\n";
        std::size_t off = 0;
        while (off < framed.size()) {
          const ssize_t n = ::send(c, framed.data() + off, framed.size() - off, MSG_NOSIGNAL);
          if (n <= 0) return;
          off += static_cast<std::size_t>(n);
        }
      }
    }
  }

  std::string path_;
  Script script_;
  int listen_ = -1;
  int conn_ = -1;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace quelvovpn::test
