#include "widgets/text_length.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <memory>

namespace quelvo {

std::vector<size_t> graphemeBoundaries(const std::string& text) {
  std::vector<size_t> out{0};
  if (text.empty()) return out;
  UErrorCode err = U_ZERO_ERROR;
  // UTF-8 text is read in place, so the iterator's offsets are byte offsets.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  if (U_FAILURE(err) || !it) {
    if (ut) utext_close(ut);
    // No break data: fall back to code points.
    for (size_t i = 1; i < text.size(); ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) out.push_back(i);
    out.push_back(text.size());
    return out;
  }
  it->setText(ut, err);
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
    out.push_back(static_cast<size_t>(b));
  utext_close(ut);
  if (out.back() != text.size()) out.push_back(text.size());
  return out;
}

size_t countText(const std::string& text, LengthUnit unit) {
  size_t n = 0;
  switch (unit) {
    case LengthUnit::graphemes:
      return graphemeBoundaries(text).size() - 1;
    case LengthUnit::codePoints:
      for (unsigned char c : text) n += (c & 0xc0) != 0x80;
      return n;
    case LengthUnit::utf16:
      // A four-byte sequence is a supplementary character: a surrogate pair.
      for (unsigned char c : text) n += (c & 0xc0) != 0x80 ? (c >= 0xf0 ? 2 : 1) : 0;
      return n;
  }
  return n;
}

size_t prefixWithin(const std::string& text, size_t limit, LengthUnit unit) {
  auto bounds = graphemeBoundaries(text);
  if (unit == LengthUnit::graphemes)
    return limit + 1 >= bounds.size() ? text.size() : bounds[limit];
  size_t best = 0;
  for (size_t b : bounds) {
    if (countText(text.substr(0, b), unit) > limit) break;
    best = b;
  }
  return best;
}

}  // namespace quelvo
