/*
 * Turns method calls into byte messages on one named channel and turns the replies back into
 * results. The caller's side encodes a call and completes a task from the reply; the handler's
 * side decodes the call, runs the handler and encodes its outcome. Failures travel as error
 * envelopes.
 */
#include "channels/method_channel.h"

#include "foundation/log.h"

namespace quelvo {
namespace {
constexpr Logger kMethodChannelLog("channels");

const StandardMethodCodec& codec() { return StandardMethodCodec::instance(); }

// Reading the task rethrows its failure. A PlatformException keeps its code, message and details;
// other standard exceptions are reduced to the code "error" and their text.
Bytes answerOf(const Task<MethodResult>& task) {
  try {
    return codec().encodeResult(task.get());
  } catch (const PlatformException& e) {
    return codec().encodeErrorEnvelope(e.code(), e.message(), e.details());
  } catch (const std::exception& e) {
    return codec().encodeErrorEnvelope("error", e.what(), {});
  }
}
}  // namespace

// The messenger is held by reference, so it must outlive the channel's use.
MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

Task<MethodResult> MethodChannel::invoke(const std::string& method,
                                         EncodableValue arguments) const {
  Completer<MethodResult> answer;
  messenger_.send(name_, codec().encodeMethodCall({method, std::move(arguments)}),
                  [answer, channel = name_](const Bytes& reply) {
                    try {
                      answer.complete(codec().decodeEnvelope(reply));
                    } catch (const CodecError& e) {
                      kMethodChannelLog.warn("reply on {} does not decode: {}", channel, e.what());
                      answer.complete(MethodResult::error("malformed_reply", e.what()));
                    }
                  });
  return answer.future();
}

// Passes no reply callback, so a message sent before a handler exists can wait for one, unlike a
// call from invoke.
void MethodChannel::send(const std::string& method, EncodableValue arguments) const {
  messenger_.send(name_, codec().encodeMethodCall({method, std::move(arguments)}));
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
  if (!handler) {
    messenger_.setMessageHandler(name_, nullptr);
    return;
  }
  messenger_.setMessageHandler(name_, [handler = std::move(handler), channel = name_](
                                          const Bytes& message, BinaryReply reply) {
    MethodCall call;
    try {
      call = codec().decodeMethodCall(message);
    } catch (const CodecError& e) {
      kMethodChannelLog.warn("call on {} does not decode: {}", channel, e.what());
      reply(codec().encodeErrorEnvelope("malformed_call", e.what(), {}));
      return;
    }
    // A handler that throws before returning a task becomes a failed task, so both kinds of
    // failure reach answerOf.
    Task<MethodResult> task;
    try {
      task = handler(call);
    } catch (...) {
      Completer<MethodResult> failed;
      failed.completeError(std::current_exception());
      task = failed.future();
    }
    // The reply may come long after this callback returns, so the lambda keeps its own task and
    // reply.
    task.onDone([task, reply] { reply(answerOf(task)); });
  });
}

}  // namespace quelvo
