#include "channels/standard_codec.h"

#include <bit>
#include <cstring>
#include <limits>

namespace quelvo {
namespace {

static_assert(std::endian::native == std::endian::little, "the codec writes host order");

enum Type : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,
  kFloat64 = 6,
  kString = 7,
  kUInt8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Nesting beyond this is refused rather than followed into a stack overflow.
constexpr int kMaxDepth = 128;

template <class T>
void writeTypedList(ByteWriter& w, const std::vector<T>& v) {
  w.writeSize(v.size());
  w.alignTo(sizeof(T));
  w.writeBytes(v.data(), v.size() * sizeof(T));
}

template <class T>
std::vector<T> readTypedList(ByteReader& r) {
  const size_t n = r.readSize();
  r.alignTo(sizeof(T));
  if (n > r.remaining() / sizeof(T)) throw CodecError("typed list longer than the message");
  std::vector<T> v(n);
  r.readBytes(v.data(), n * sizeof(T));
  return v;
}

}  // namespace

uint8_t ByteReader::readByte() {
  if (pos_ >= bytes_.size()) throw CodecError("message ends early");
  return bytes_[pos_++];
}

void ByteReader::readBytes(void* out, size_t n) {
  if (n > remaining()) throw CodecError("message ends early");
  if (n) std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
}

size_t ByteReader::readSize() {
  const uint8_t b = readByte();
  if (b < 254) return b;
  if (b == 254) {
    uint16_t v;
    readBytes(&v, sizeof v);
    return v;
  }
  uint32_t v;
  readBytes(&v, sizeof v);
  return v;
}

void ByteReader::alignTo(size_t alignment) {
  const size_t mod = pos_ % alignment;
  if (mod) {
    const size_t pad = alignment - mod;
    if (pad > remaining()) throw CodecError("message ends early");
    pos_ += pad;
  }
}

void ByteWriter::writeBytes(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out_.insert(out_.end(), p, p + n);
}

void ByteWriter::writeSize(size_t size) {
  if (size < 254) {
    writeByte(static_cast<uint8_t>(size));
  } else if (size <= 0xFFFF) {
    writeByte(254);
    const auto v = static_cast<uint16_t>(size);
    writeBytes(&v, sizeof v);
  } else {
    if (size > std::numeric_limits<uint32_t>::max()) throw CodecError("value too large to encode");
    writeByte(255);
    const auto v = static_cast<uint32_t>(size);
    writeBytes(&v, sizeof v);
  }
}

void ByteWriter::alignTo(size_t alignment) {
  while (out_.size() % alignment) out_.push_back(0);
}

const StandardMessageCodec& StandardMessageCodec::instance() {
  static const StandardMessageCodec codec;
  return codec;
}

Bytes StandardMessageCodec::encode(const EncodableValue& value) const {
  Bytes out;
  ByteWriter w(out);
  writeValue(w, value);
  return out;
}

EncodableValue StandardMessageCodec::decode(const Bytes& bytes) const {
  ByteReader r(bytes);
  EncodableValue v = readValue(r);
  if (!r.atEnd()) throw CodecError("bytes left after the value");
  return v;
}

void StandardMessageCodec::writeValue(ByteWriter& w, const EncodableValue& value) const {
  struct Visitor {
    const StandardMessageCodec& codec;
    ByteWriter& w;
    void operator()(std::monostate) const { w.writeByte(kNull); }
    void operator()(bool b) const { w.writeByte(b ? kTrue : kFalse); }
    void operator()(int32_t v) const {
      w.writeByte(kInt32);
      w.writeBytes(&v, sizeof v);
    }
    void operator()(int64_t v) const {
      w.writeByte(kInt64);
      w.writeBytes(&v, sizeof v);
    }
    void operator()(double v) const {
      w.writeByte(kFloat64);
      w.alignTo(8);
      w.writeBytes(&v, sizeof v);
    }
    void operator()(const std::string& s) const {
      w.writeByte(kString);
      w.writeSize(s.size());
      w.writeBytes(s.data(), s.size());
    }
    void operator()(const std::vector<uint8_t>& v) const {
      w.writeByte(kUInt8List);
      writeTypedList(w, v);
    }
    void operator()(const std::vector<int32_t>& v) const {
      w.writeByte(kInt32List);
      writeTypedList(w, v);
    }
    void operator()(const std::vector<int64_t>& v) const {
      w.writeByte(kInt64List);
      writeTypedList(w, v);
    }
    void operator()(const std::vector<double>& v) const {
      w.writeByte(kFloat64List);
      writeTypedList(w, v);
    }
    void operator()(const std::vector<float>& v) const {
      w.writeByte(kFloat32List);
      writeTypedList(w, v);
    }
    void operator()(const EncodableList& l) const {
      w.writeByte(kList);
      w.writeSize(l.size());
      for (const auto& item : l) codec.writeValue(w, item);
    }
    void operator()(const EncodableMap& m) const {
      w.writeByte(kMap);
      w.writeSize(m.size());
      for (const auto& [k, v] : m) {
        codec.writeValue(w, k);
        codec.writeValue(w, v);
      }
    }
  };
  std::visit(Visitor{*this, w}, value.variant());
}

EncodableValue StandardMessageCodec::readValue(ByteReader& r) const { return readValue(r, 0); }

EncodableValue StandardMessageCodec::readValue(ByteReader& r, int depth) const {
  if (depth > kMaxDepth) throw CodecError("values nested too deeply");
  const uint8_t type = r.readByte();
  switch (type) {
    case kNull:
      return {};
    case kTrue:
      return true;
    case kFalse:
      return false;
    case kInt32: {
      int32_t v;
      r.readBytes(&v, sizeof v);
      return v;
    }
    case kInt64: {
      int64_t v;
      r.readBytes(&v, sizeof v);
      return v;
    }
    case kFloat64: {
      r.alignTo(8);
      double v;
      r.readBytes(&v, sizeof v);
      return v;
    }
    case kString: {
      const size_t n = r.readSize();
      if (n > r.remaining()) throw CodecError("string longer than the message");
      std::string s(n, '\0');
      r.readBytes(s.data(), n);
      return s;
    }
    case kUInt8List:
      return readTypedList<uint8_t>(r);
    case kInt32List:
      return readTypedList<int32_t>(r);
    case kInt64List:
      return readTypedList<int64_t>(r);
    case kFloat64List:
      return readTypedList<double>(r);
    case kFloat32List:
      return readTypedList<float>(r);
    case kList: {
      const size_t n = r.readSize();
      // Every item takes at least one byte.
      if (n > r.remaining()) throw CodecError("list longer than the message");
      EncodableList l;
      l.reserve(n);
      for (size_t i = 0; i < n; ++i) l.push_back(readValue(r, depth + 1));
      return l;
    }
    case kMap: {
      const size_t n = r.readSize();
      if (n > r.remaining() / 2) throw CodecError("map longer than the message");
      EncodableMap m;
      for (size_t i = 0; i < n; ++i) {
        EncodableValue k = readValue(r, depth + 1);
        EncodableValue v = readValue(r, depth + 1);
        m.insert_or_assign(std::move(k), std::move(v));
      }
      return m;
    }
    case kLargeInt:
      throw CodecError("integers beyond 64 bits are not supported");
    default:
      throw CodecError("unknown type byte " + std::to_string(type));
  }
}

}  // namespace quelvo
