#pragma once
// A named channel of method calls in the standard method codec.
#include <functional>
#include <string>

#include "channels/binary_messenger.h"
#include "channels/method_codec.h"
#include "foundation/task.h"

namespace quelvo {

class MethodChannel {
 public:
  // Answers each call; may finish later. A PlatformException it throws becomes an error answer
  // with its code, any other exception the code "error".
  using Handler = std::function<Task<MethodResult>(const MethodCall& call)>;

  MethodChannel(BinaryMessenger& messenger, std::string name);

  const std::string& name() const { return name_; }

  // The answer of the other side, "not implemented" when nothing handles the channel, or an
  // error "malformed_reply" for a reply that does not decode.
  Task<MethodResult> invoke(const std::string& method, EncodableValue arguments = {}) const;
  // Sends without awaiting an answer.
  void send(const std::string& method, EncodableValue arguments = {}) const;

  // Null removes the handler.
  void setMethodCallHandler(Handler handler) const;

 private:
  BinaryMessenger& messenger_;
  std::string name_;
};

}  // namespace quelvo
