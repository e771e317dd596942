#pragma once
// Named channels of byte messages between the platform side (runner, plug-ins) and the
// application library, in one process and on the one main loop.
#include <functional>
#include <memory>
#include <string>

#include "channels/standard_codec.h"

namespace quelvo {

// Answers a message once; an empty reply means that nothing handled it. Calls after the first
// are ignored.
using BinaryReply = std::function<void(const Bytes& reply)>;
using BinaryMessageHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // Never delivers inside the call. With a reply callback, a channel without a handler answers
  // empty; without one (no reply awaited) the message waits for a handler (a few per channel).
  virtual void send(const std::string& channel, Bytes message, BinaryReply reply = nullptr) = 0;
  // Replaces the channel's handler; null removes it.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

// Messages queued past this, on a channel nobody listens to yet, push out the oldest.
inline constexpr size_t kMaxWaitingMessagesPerChannel = 8;

// Delivers every message and reply from the scheduler's next pass, in the order they were sent.
class InProcessMessenger : public BinaryMessenger {
 public:
  InProcessMessenger();
  ~InProcessMessenger() override;
  InProcessMessenger(const InProcessMessenger&) = delete;
  InProcessMessenger& operator=(const InProcessMessenger&) = delete;

  void send(const std::string& channel, Bytes message, BinaryReply reply = nullptr) override;
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace quelvo
