#include "widgets/text_input_formatter.h"

#include <algorithm>

namespace quelvo {
namespace {

size_t seqLength(unsigned char lead) {
  return lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
}

char32_t decodeAt(const std::string& s, size_t i, size_t n) {
  auto b = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  if (n == 1) return b(0);
  char32_t c = b(0) & (0x7f >> n);
  for (size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (b(k) & 0x3f);
  return c;
}

// Keeps the code points keep() accepts and maps every offset of the value onto what stays.
TextEditingValue filterValue(const TextEditingValue& v, const std::function<bool(char32_t)>& keep) {
  std::string out;
  std::vector<size_t> map(v.text.size() + 1, 0);
  size_t i = 0;
  while (i < v.text.size()) {
    size_t n = std::min(seqLength(static_cast<unsigned char>(v.text[i])), v.text.size() - i);
    bool kept = keep(decodeAt(v.text, i, n));
    for (size_t k = 0; k < n; ++k) map[i + k] = out.size();
    if (kept) out.append(v.text, i, n);
    i += n;
  }
  map[v.text.size()] = out.size();
  auto at = [&](size_t o) { return map[std::min(o, v.text.size())]; };
  TextEditingValue r{.text = std::move(out),
                     .selection = {at(v.selection.base), at(v.selection.extent)},
                     .composing = {at(v.composing.start), at(v.composing.end)}};
  return r;
}

}  // namespace

CharClass CharClass::digits() {
  return CharClass([](char32_t c) { return c >= U'0' && c <= U'9'; });
}
CharClass CharClass::letters() {
  return CharClass([](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); });
}
CharClass CharClass::of(const std::string& characters) {
  std::u32string set;
  for (size_t i = 0; i < characters.size();) {
    size_t n =
        std::min(seqLength(static_cast<unsigned char>(characters[i])), characters.size() - i);
    set.push_back(decodeAt(characters, i, n));
    i += n;
  }
  return CharClass([set](char32_t c) { return set.find(c) != std::u32string::npos; });
}
CharClass CharClass::operator|(const CharClass& other) const {
  return CharClass([a = test_, b = other.test_](char32_t c) { return a(c) || b(c); });
}

TextInputFormatter allowOnly(std::function<bool(char32_t)> allowed) {
  return {.format = [allowed = std::move(allowed)](const TextEditingValue&,
                                                   const TextEditingValue& after) {
    return filterValue(after, allowed);
  }};
}
TextInputFormatter allowOnly(CharClass allowed) {
  return allowOnly([allowed](char32_t c) { return allowed.contains(c); });
}
TextInputFormatter denyOnly(CharClass denied) {
  return allowOnly([denied](char32_t c) { return !denied.contains(c); });
}

TextInputFormatter lengthLimit(size_t n, LengthUnit unit) {
  return {.format = [n, unit](const TextEditingValue& before, const TextEditingValue& after) {
    if (countText(after.text, unit) <= n) return after;
    if (after.text.size() < before.text.size()) return after;  // shrinking toward the limit
    // The inserted run is what differs between the common prefix and the common suffix.
    const std::string &a = before.text, &b = after.text;
    size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
    while (p > 0 && (static_cast<unsigned char>(b[p]) & 0xc0) == 0x80) --p;
    size_t s = 0;
    while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
    while (s > 0 && (static_cast<unsigned char>(b[b.size() - s]) & 0xc0) == 0x80) --s;
    std::string head = b.substr(0, p), added = b.substr(p, b.size() - s - p),
                tail = b.substr(b.size() - s);
    size_t keep = 0;
    for (size_t cut : graphemeBoundaries(added)) {
      if (countText(head + added.substr(0, cut) + tail, unit) > n) break;
      keep = cut;
    }
    if (keep == 0) return before;
    size_t caret = p + keep;
    return TextEditingValue{.text = head + added.substr(0, keep) + tail,
                            .selection = {caret, caret}};
  }};
}

TextEditingValue applyFormatters(const std::vector<TextInputFormatter>& formatters,
                                 const TextEditingValue& before, TextEditingValue after) {
  for (const auto& f : formatters) {
    if (!f.format || (after.composingNow() && !f.seesComposing)) continue;
    after = f.format(before, after);
  }
  return after;
}

}  // namespace quelvo
