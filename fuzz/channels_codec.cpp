// The channels' standard codec: any bytes decode to a value or a CodecError, and what a value
// encodes to decodes and encodes again to the same bytes. Calls and reply envelopes likewise.
#include "channels/method_codec.h"
#include "channels/standard_codec.h"
#include "fuzz_input.h"

using namespace quelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes bytes(data, data + size);
  const StandardMessageCodec& codec = StandardMessageCodec::instance();
  try {
    const Bytes once = codec.encode(codec.decode(bytes));
    FUZZ_CHECK(codec.encode(codec.decode(once)) == once);
  } catch (const CodecError&) {
  }
  const StandardMethodCodec& methods = StandardMethodCodec::instance();
  try {
    const Bytes once = methods.encodeMethodCall(methods.decodeMethodCall(bytes));
    FUZZ_CHECK(methods.encodeMethodCall(methods.decodeMethodCall(once)) == once);
  } catch (const CodecError&) {
  }
  try {
    const Bytes once = methods.encodeResult(methods.decodeEnvelope(bytes));
    FUZZ_CHECK(methods.encodeResult(methods.decodeEnvelope(once)) == once);
  } catch (const CodecError&) {
  }
  return 0;
}
