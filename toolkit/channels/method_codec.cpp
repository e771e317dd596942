#include "channels/method_codec.h"

namespace quelvo {
namespace {
constexpr uint8_t kSuccess = 0;
constexpr uint8_t kError = 1;
}  // namespace

const StandardMethodCodec& StandardMethodCodec::instance() {
  static const StandardMethodCodec codec;
  return codec;
}

Bytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
  Bytes out;
  ByteWriter w(out);
  values_.writeValue(w, EncodableValue(call.method));
  values_.writeValue(w, call.arguments);
  return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(const Bytes& bytes) const {
  ByteReader r(bytes);
  EncodableValue name = values_.readValue(r);
  const auto* method = name.asString();
  if (!method) throw CodecError("method name is not a string");
  EncodableValue args = r.atEnd() ? EncodableValue() : values_.readValue(r);
  if (!r.atEnd()) throw CodecError("bytes left after the method call");
  return MethodCall{*method, std::move(args)};
}

Bytes StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) const {
  Bytes out{kSuccess};
  ByteWriter w(out);
  values_.writeValue(w, result);
  return out;
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::string& message,
                                               const EncodableValue& details) const {
  Bytes out{kError};
  ByteWriter w(out);
  values_.writeValue(w, EncodableValue(code));
  values_.writeValue(w, message.empty() ? EncodableValue() : EncodableValue(message));
  values_.writeValue(w, details);
  return out;
}

Bytes StandardMethodCodec::encodeResult(const MethodResult& result) const {
  switch (result.kind()) {
    case MethodResult::Kind::success:
      return encodeSuccessEnvelope(result.value());
    case MethodResult::Kind::error:
      return encodeErrorEnvelope(result.error().code, result.error().message,
                                 result.error().details);
    case MethodResult::Kind::notImplemented:
      break;
  }
  return {};
}

MethodResult StandardMethodCodec::decodeEnvelope(const Bytes& bytes) const {
  if (bytes.empty()) return MethodResult::notImplemented();
  ByteReader r(bytes);
  const uint8_t flag = r.readByte();
  if (flag == kSuccess) {
    EncodableValue v = values_.readValue(r);
    if (!r.atEnd()) throw CodecError("bytes left after the result");
    return MethodResult::success(std::move(v));
  }
  if (flag != kError) throw CodecError("unknown envelope flag");
  EncodableValue code = values_.readValue(r);
  EncodableValue message = values_.readValue(r);
  EncodableValue details = values_.readValue(r);
  // Some senders append a stack trace; it is read and dropped.
  if (!r.atEnd()) values_.readValue(r);
  if (!r.atEnd()) throw CodecError("bytes left after the error");
  const auto* codeText = code.asString();
  if (!codeText) throw CodecError("error code is not a string");
  const auto* messageText = message.asString();
  if (!messageText && !message.isNull()) throw CodecError("error message is not a string");
  return MethodResult::error(*codeText, messageText ? *messageText : std::string(),
                             std::move(details));
}

}  // namespace quelvo
