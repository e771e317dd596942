#pragma once
// A transport around another that counts the requests sent and not yet answered, so that a
// fixture moves fake time only while nothing is on its way (a slow answer then cannot run a
// fake-time limit out). Transports made with one shared count add up into it.
#include <memory>
#include <utility>

#include "services/my_api/http/http_transport.h"

namespace quelvo::testing {

class AnswerCountingTransport : public HttpTransport {
 public:
  explicit AnswerCountingTransport(std::shared_ptr<HttpTransport> inner,
                                   std::shared_ptr<int> count = std::make_shared<int>(0))
      : inner_(std::move(inner)), count_(std::move(count)) {}
  Task<HttpResponse> send(RequestPtr request) override {
    return counted(inner_, std::move(request), count_);
  }
  void close() override { inner_->close(); }
  int unanswered() const { return *count_; }

 private:
  struct Open {
    explicit Open(std::shared_ptr<int> count) : count_(std::move(count)) { ++*count_; }
    ~Open() { --*count_; }
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    std::shared_ptr<int> count_;
  };
  static Task<HttpResponse> counted(std::shared_ptr<HttpTransport> inner, RequestPtr request,
                                    std::shared_ptr<int> count) {
    const Open open(std::move(count));
    auto sending = inner->send(std::move(request));
    co_return co_await sending;
  }

  std::shared_ptr<HttpTransport> inner_;
  std::shared_ptr<int> count_;
};

}  // namespace quelvo::testing
