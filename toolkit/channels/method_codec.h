#pragma once
// The standard method codec: a call is the method name followed by its arguments; a reply
// envelope is 0 and the result, or 1 and the error's code, message and details. An empty reply
// means that nothing handled the call.
#include <string>

#include "channels/encodable_value.h"
#include "channels/method_result.h"
#include "channels/standard_codec.h"

namespace quelvo {

struct MethodCall {
  std::string method;
  EncodableValue arguments;
};

class StandardMethodCodec {
 public:
  static const StandardMethodCodec& instance();

  Bytes encodeMethodCall(const MethodCall& call) const;
  // Throws CodecError when the bytes are not a call.
  MethodCall decodeMethodCall(const Bytes& bytes) const;

  Bytes encodeSuccessEnvelope(const EncodableValue& result) const;
  Bytes encodeErrorEnvelope(const std::string& code, const std::string& message,
                            const EncodableValue& details) const;
  // The empty reply for a method nobody implements.
  Bytes encodeResult(const MethodResult& result) const;
  // An empty reply decodes as not implemented; throws CodecError for a malformed envelope.
  MethodResult decodeEnvelope(const Bytes& bytes) const;

 private:
  const StandardMessageCodec& values_ = StandardMessageCodec::instance();
};

}  // namespace quelvo
