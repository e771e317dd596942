#pragma once
// What a text field holds (text, selection, the span an input method is still composing) and the
// formatters every edit passes through before the field keeps it: allow-lists, deny-lists and
// length limits counted in user-perceived characters.
//
//   .formatters = {allowOnly(CharClass::digits() | CharClass::of(".,")), lengthLimit(8)}
#include <functional>
#include <string>
#include <vector>

#include "widgets/text_length.h"
#include "widgets/text_selection.h"

namespace quelvo {

// [start, end) in bytes; empty when nothing is composed.
struct TextRange {
  size_t start = 0, end = 0;
  bool empty() const { return start >= end; }
  bool operator==(const TextRange&) const = default;
};

struct TextEditingValue {
  std::string text;
  TextSelection selection;  // byte offsets
  TextRange composing;
  bool composingNow() const { return !composing.empty(); }
  bool operator==(const TextEditingValue&) const = default;
};

// Answers the value to keep, given the one before the edit and the one it would make.
struct TextInputFormatter {
  std::function<TextEditingValue(const TextEditingValue& before, const TextEditingValue& after)>
      format;
  bool seesComposing = false;  // otherwise skipped while an input method composes
};

// A set of characters, combined with |.
class CharClass {
 public:
  explicit CharClass(std::function<bool(char32_t)> test) : test_(std::move(test)) {}
  static CharClass digits();   // 0-9
  static CharClass letters();  // ASCII letters
  static CharClass of(const std::string& characters);
  bool contains(char32_t c) const { return test_(c); }
  CharClass operator|(const CharClass& other) const;

 private:
  std::function<bool(char32_t)> test_;
};

// Drops what the class refuses; the caret keeps its place among the characters that stay.
TextInputFormatter allowOnly(CharClass allowed);
TextInputFormatter allowOnly(std::function<bool(char32_t)> allowed);
TextInputFormatter denyOnly(CharClass denied);
// Keeps at most n units: an insertion is cut at a grapheme boundary to fit; a value that was
// already over (set by the program) may shrink but never grow.
TextInputFormatter lengthLimit(size_t n, LengthUnit unit = LengthUnit::graphemes);

// Runs formatters in order; those that do not see composing edits are skipped while composing.
TextEditingValue applyFormatters(const std::vector<TextInputFormatter>& formatters,
                                 const TextEditingValue& before, TextEditingValue after);

}  // namespace quelvo
