#include "channels/binary_messenger.h"

#include <deque>
#include <map>

#include "foundation/log.h"
#include "foundation/scheduler.h"

namespace quelvo {
namespace {
constexpr Logger kLog("channels");

struct Pending {
  std::string channel;
  Bytes message;
  BinaryReply reply;
};

// Guards a reply so that a handler answering twice (or never) is harmless.
BinaryReply onceOnly(std::weak_ptr<void> alive, BinaryReply reply) {
  auto answered = std::make_shared<bool>(false);
  return [alive = std::move(alive), reply = std::move(reply), answered](const Bytes& bytes) {
    if (*answered) return;
    *answered = true;
    if (!reply || alive.expired()) return;
    // The answer, too, arrives on a later pass, never inside the handler.
    scheduler().post([alive, reply, bytes] {
      if (!alive.expired()) reply(bytes);
    });
  };
}
}  // namespace

struct InProcessMessenger::Impl : std::enable_shared_from_this<Impl> {
  std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers;
  std::map<std::string, std::deque<Pending>> waiting;  // sent without a reply, before a handler
  std::deque<Pending> queue;
  bool drainPosted = false;

  void enqueue(Pending p) {
    queue.push_back(std::move(p));
    if (drainPosted) return;
    drainPosted = true;
    std::weak_ptr<Impl> weak = shared_from_this();
    scheduler().post([weak] {
      if (auto self = weak.lock()) self->drain();
    });
  }

  void drain() {
    drainPosted = false;
    // Messages sent by the handlers below go to the next pass, behind these.
    auto batch = std::move(queue);
    queue.clear();
    for (auto& p : batch) deliver(std::move(p));
  }

  void deliver(Pending p) {
    auto it = handlers.find(p.channel);
    auto w = waiting.find(p.channel);
    if (it != handlers.end() && w != waiting.end() && !w->second.empty()) {
      // Older messages of this channel wait for their flush: stay behind them.
      w->second.push_back(std::move(p));
      return;
    }
    if (it == handlers.end()) {
      if (p.reply) {
        p.reply(Bytes{});
        return;
      }
      auto& q = waiting[p.channel];
      if (q.size() >= kMaxWaitingMessagesPerChannel) {
        kLog.warn("no handler on {}: oldest waiting message dropped", p.channel);
        q.pop_front();
      }
      q.push_back(std::move(p));
      return;
    }
    auto handler = it->second;  // kept alive even if the handler replaces itself
    BinaryReply reply = onceOnly(weak_from_this(), std::move(p.reply));
    try {
      (*handler)(p.message, reply);
    } catch (const std::exception& e) {
      kLog.error("handler of {} failed: {}", p.channel, e.what());
      reply(Bytes{});
    }
  }
};

InProcessMessenger::InProcessMessenger() : impl_(std::make_shared<Impl>()) {}
InProcessMessenger::~InProcessMessenger() = default;

void InProcessMessenger::send(const std::string& channel, Bytes message, BinaryReply reply) {
  impl_->enqueue(Pending{channel, std::move(message), std::move(reply)});
}

void InProcessMessenger::setMessageHandler(const std::string& channel,
                                           BinaryMessageHandler handler) {
  if (!handler) {
    impl_->handlers.erase(channel);
    return;
  }
  impl_->handlers[channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
  auto it = impl_->waiting.find(channel);
  if (it == impl_->waiting.end() || it->second.empty()) return;
  // Messages that waited for a handler reach it on the next pass, in order, ahead of later ones.
  std::weak_ptr<Impl> weak = impl_;
  scheduler().post([weak, channel] {
    auto self = weak.lock();
    if (!self) return;
    auto w = self->waiting.find(channel);
    if (w == self->waiting.end()) return;
    auto waited = std::move(w->second);
    self->waiting.erase(w);
    for (auto& p : waited) self->deliver(std::move(p));
  });
}

}  // namespace quelvo
