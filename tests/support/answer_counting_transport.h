#pragma once
// A transport around another that counts the requests sent and not yet answered, so that a
// fixture moves fake time only while nothing is on its way (a slow answer then cannot run a
// fake-time limit out).
#include <memory>
#include <utility>

#include "services/my_api/http/http_transport.h"

namespace quelvo::testing {

class AnswerCountingTransport : public HttpTransport {
 public:
  explicit AnswerCountingTransport(std::shared_ptr<HttpTransport> inner)
      : inner_(std::move(inner)) {}
  Task<HttpResponse> send(RequestPtr request) override { return counted(std::move(request)); }
  void close() override { inner_->close(); }
  int unanswered() const { return unanswered_; }

 private:
  struct Open {
    explicit Open(int& count) : count_(count) { ++count_; }
    ~Open() { --count_; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    int& count_;
  };
  Task<HttpResponse> counted(RequestPtr request) {
    const Open open(unanswered_);
    auto sending = inner_->send(std::move(request));
    co_return co_await sending;
  }

  std::shared_ptr<HttpTransport> inner_;
  int unanswered_ = 0;
};

}  // namespace quelvo::testing
