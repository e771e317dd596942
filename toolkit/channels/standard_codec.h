#pragma once
// The standard message codec: the common binary encoding of channel values. Each value is a type
// byte and its payload, little-endian; sizes below 254 take one byte, up to 0xFFFF the byte 254 and
// two bytes, beyond that 255 and four bytes; doubles and typed lists are aligned to their element
// size (counted from the start of the message).
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "channels/encodable_value.h"

namespace quelvo {

using Bytes = std::vector<uint8_t>;

// A message that does not decode: truncated, an unknown type byte, a size beyond the message.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteReader {
 public:
  explicit ByteReader(const Bytes& bytes) : bytes_(bytes) {}
  uint8_t readByte();
  void readBytes(void* out, size_t n);
  size_t readSize();
  void alignTo(size_t alignment);
  bool atEnd() const { return pos_ >= bytes_.size(); }
  size_t remaining() const { return bytes_.size() - pos_; }

 private:
  const Bytes& bytes_;
  size_t pos_ = 0;
};

class ByteWriter {
 public:
  explicit ByteWriter(Bytes& out) : out_(out) {}
  void writeByte(uint8_t b) { out_.push_back(b); }
  void writeBytes(const void* data, size_t n);
  void writeSize(size_t size);
  void alignTo(size_t alignment);

 private:
  Bytes& out_;
};

class StandardMessageCodec {
 public:
  static const StandardMessageCodec& instance();

  Bytes encode(const EncodableValue& value) const;
  // Throws CodecError for a malformed message or bytes left over after the value.
  EncodableValue decode(const Bytes& bytes) const;

  void writeValue(ByteWriter& writer, const EncodableValue& value) const;
  EncodableValue readValue(ByteReader& reader) const;

 private:
  EncodableValue readValue(ByteReader& reader, int depth) const;
};

}  // namespace quelvo
