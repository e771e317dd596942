/*
 * Finds translation keys by plain text search, without parsing C++. The tree scan reads each
 * source file whole and passes it to the text scan, which looks for one call form after another
 * and takes the string literal that follows. Results are therefore grouped by call form within a
 * file, and a key used twice is listed twice.
 */
#include "translation_key_scan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace quelvo::testing {
namespace {

// The cast is needed because isalnum is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

std::vector<UsedKey> scanTranslationKeys(const std::string& source, const std::string& file) {
  struct Form {
    // Includes the opening bracket, so "tr(" does not match "trArgs(".
    std::string_view call;
    bool plural;
    std::string_view prefix;  // what the helper puts before the key
  };
  static constexpr std::array<Form, 7> kForms{{{"tr(", false, ""},
                                               {"trArgs(", false, ""},
                                               {"trPlural(", true, ""},
                                               {"TrKey(", false, ""},
                                               {"npTr(", false, "nopay.a."},
                                               {"npBcTr(", false, "nopay.a2c."},
                                               {"tr4(", false, "nopay.a4."}}};
  std::vector<UsedKey> out;
  for (const auto& form : kForms) {
    for (size_t at = source.find(form.call); at != std::string::npos;
         at = source.find(form.call, at + 1)) {
      // Only letters, digits and "_" before the name rule a match out, so "x.tr(" and "ns::tr("
      // still count.
      if (at > 0 && identChar(source[at - 1])) continue;  // "str(", "attr(" ...
      size_t i = at + form.call.size();
      while (i < source.size() && std::isspace(static_cast<unsigned char>(source[i]))) ++i;
      if (i >= source.size() || source[i] != '"') continue;  // a key that is not a literal
      const size_t close = source.find('"', i + 1);
      if (close == std::string::npos) continue;
      // Counts the newlines before the call, so the reported line is where the call starts even
      // when its key stands on a later one.
      const auto line = std::count(source.begin(), source.begin() + static_cast<long>(at), '\n');
      out.push_back({std::string(form.prefix) + source.substr(i + 1, close - i - 1), form.plural,
                     file + ":" + std::to_string(line + 1)});
    }
  }
  return out;
}

std::vector<UsedKey> scanTranslationKeysInTree(const std::string& root) {
  std::vector<UsedKey> out;
  std::error_code ec;
  // Errors go to ec instead of being thrown: a root that cannot be opened gives an empty result,
  // and a failed step ends the walk with what was found so far.
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end;
       it.increment(ec)) {
    const auto ext = it->path().extension();
    if (!it->is_regular_file(ec) || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    auto found = scanTranslationKeys(text, it->path().string());
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

}  // namespace quelvo::testing
