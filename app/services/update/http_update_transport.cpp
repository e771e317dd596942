/*
 * Fetches update data over one shared client, either whole into memory or streamed piece by piece
 * into a partial file. The response decides whether an earlier part is continued, and a cancel
 * ends the transfer with an error.
 */
#include "services/update/http_update_transport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/my_api/http/http_client.h"
#include "services/my_api/http/http_error.h"

namespace quelvo {

namespace {
// The partial file, closed on every path; never follows a link planted in its place.
class PartFile {
 public:
  // Either continues the existing content or empties it on opening. Mode 0600 keeps a newly
  // created file to its owner.
  PartFile(const std::string& path, bool append) {
    fd_ = ::open(path.c_str(),
                 O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    if (fd_ < 0) throw UpdateFileError("open " + path + ": " + std::strerror(errno));
  }
  ~PartFile() { close(); }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  void write(const std::string& bytes) {
    size_t done = 0;
    // One write may take only part of the bytes or be interrupted by a signal, so it goes on until
    // all are written.
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw UpdateFileError(std::string("write: ") + std::strerror(errno));
      done += size_t(n);
    }
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};
}  // namespace

HttpUpdateTransport::HttpUpdateTransport() {
  BaseOptions base;
  base.connectTimeout = kUpdateConnectTimeout;
  base.receiveTimeout = kUpdateReceiveTimeout;
  base.sendTimeout = kUpdateSendTimeout;
  base.followRedirects = true;
  base.responseType = ResponseType::Bytes;
  base.headers.set("Cache-Control", "no-cache");
  client_ = std::make_unique<HttpClient>(base);
}

HttpUpdateTransport::~HttpUpdateTransport() = default;

Task<std::string> HttpUpdateTransport::getBytes(std::string url) {
  HttpResponse r = co_await client_->get(std::move(url));
  co_return std::move(r.text);
}

Task<void> HttpUpdateTransport::download(std::string url, std::string path, UpdateCancel cancel,
                                         int64_t offset, std::function<void(int64_t)> progress) {
  auto request = client_->resolve(std::move(url));
  request->responseType = ResponseType::Stream;
  request->validateStatus = [](int status) { return status == 200 || status == 206; };
  request->cancelToken = cancel.token();
  if (offset >= 1) request->setRange(uint64_t(offset));
  HttpResponse response = co_await client_->fetch(request);
  // Asking for a range is no promise. With offset 1000, a 206 appends and counts from 1000; a 200
  // carries the whole file, so it is emptied and counted from 0.
  const bool append = offset >= 1 && response.status == 206;
  std::exception_ptr failure;
  {
    PartFile file(path, append);
    int64_t received = append ? offset : 0;
    try {
      while (response.stream) {
        if (cancel.cancelled()) break;
        auto piece = co_await response.stream->read();
        if (!piece) break;
        // The cancel may have come during the read; that piece is then not written.
        if (cancel.cancelled()) break;
        file.write(*piece);
        received += int64_t(piece->size());
        if (progress) progress(received);
      }
    } catch (...) {
      // Held back so that the stream and the file are closed before the error leaves.
      failure = std::current_exception();
    }
    if (response.stream) response.stream->close();
    file.close();
  }
  if (failure) std::rethrow_exception(failure);
  // The loop ends quietly on a cancel, so without this error a cut-off file would pass as
  // complete.
  if (cancel.cancelled()) {
    throw HttpClientError(HttpErrorKind::cancel, request, ErrorCause::text("cancelled"),
                          "cancelled");
  }
}

}  // namespace quelvo
