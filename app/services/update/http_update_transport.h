#pragma once
// The HTTP side of updates: one client with the update time-outs for the process, a byte fetch
// and a streaming, resumable, cancellable download into a file.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/task.h"
#include "services/update/update_cancel.h"

namespace quelvo {

class HttpClient;

constexpr auto kUpdateConnectTimeout = std::chrono::seconds(10);
constexpr auto kUpdateReceiveTimeout = std::chrono::seconds(30);
constexpr auto kUpdateSendTimeout = std::chrono::seconds(10);

// A local file could not be opened or written.
class UpdateFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;
  // The body of a GET (empty when none); fails on a transport error or a status outside 200-299.
  virtual Task<std::string> getBytes(std::string url) = 0;
  // Streams a GET into the file: appended from `offset` on a 206, rewritten from its start
  // otherwise. Fails on a transport error, a status but 200 and 206, a write error
  // (UpdateFileError) or cancellation.
  virtual Task<void> download(std::string url, std::string path, UpdateCancel cancel,
                              int64_t offset, std::function<void(int64_t received)> progress) = 0;
};

class HttpUpdateTransport : public UpdateTransport {
 public:
  HttpUpdateTransport();
  ~HttpUpdateTransport() override;
  Task<std::string> getBytes(std::string url) override;
  Task<void> download(std::string url, std::string path, UpdateCancel cancel, int64_t offset,
                      std::function<void(int64_t)> progress) override;

 private:
  std::unique_ptr<HttpClient> client_;
};

}  // namespace quelvo
