/*
 * Writes JSON through the library's dump followed by an escaping pass, and reads it in two stages.
 * parseJSON first measures nesting on the raw text, then parses and turns library exceptions into
 * Error values. A FieldReader then copies keys of the parsed object into caller-owned fields; its
 * checks report trouble by throwing DecodeFailure, which decodeError converts to an Error at the
 * catching side. The reader keeps a reference to the parsed value, so that value must outlive it.
 */
#include "internal/base/json.h"

#include "internal/base/format.h"

namespace quelvovpn::base {
namespace {

std::string escapeHtml(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' &&
               (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
      out += s[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// True when arrays and objects nest deeper than `limit`; strings and comments are skipped.
bool nestedDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Skips the escaped character, so \" does not end the string and brackets after it are not
        // counted.
        if (text[i] == '\\') ++i;
      }
    } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '*' || text[i + 1] == '/')) {
      const auto end = text[i + 1] == '*' ? text.find("*/", i + 2) : text.find('\n', i + 2);
      if (end == std::string_view::npos) return false;
      i = end;
    } else if (c == '[' || c == '{') {
      // Both bracket kinds share one counter; whether they match is left to the parser.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

// Outside string values these characters never occur in JSON text, so escaping the whole
// output escapes exactly the texts.
std::string encodeCompact(const Json& j) {
  // The replace handler turns invalid UTF-8 into U+FFFD where dump would otherwise throw.
  // Non-ASCII text stays raw, which lets escapeHtml find the line separators by their bytes.
  return escapeHtml(j.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string encodeIndent(const Json& j) {
  return escapeHtml(j.dump(2, ' ', false, Json::error_handler_t::replace));
}

Result<Json> parseJSON(std::string_view text) {
  // Copies and conversions of a parsed value recurse once per level: deep text never gets that far.
  if (nestedDeeperThan(text, kMaxJSONDepth)) return newError("nested too deeply");
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    std::string msg = e.what();
    if (auto p = msg.find("] "); msg.rfind("[json.exception", 0) == 0 && p != std::string::npos)
      msg = msg.substr(p + 2);
    return newError(msg);
  }
}

std::string jsonKind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    case Json::value_t::null:
      return "null";
    default:
      return "value";
  }
}

// A null is let through because find then answers nullptr for any key, leaving the fields at their
// defaults.
FieldReader::FieldReader(const Json& j, std::string record) : j_(j), record_(std::move(record)) {
  if (!j.is_object() && !j.is_null()) {
    throw DecodeFailure(
        sprintf("cannot unmarshal %s into a value of type %s", jsonKind(j), record_));
  }
}

// The pointer leads into the parsed value and is valid only while that value lives unchanged.
const Json* FieldReader::find(const char* key) const {
  if (!j_.is_object()) return nullptr;
  auto it = j_.find(key);
  if (it == j_.end() || it->is_null()) return nullptr;
  return &*it;
}

void FieldReader::mismatch(const char* key, const Json& v, const char* want) const {
  throw DecodeFailure(
      sprintf("cannot unmarshal %s into field %s.%s of type %s", jsonKind(v), record_, key, want));
}

void FieldReader::text(const char* key, std::string& out) const {
  if (auto* v = find(key)) {
    if (!v->is_string()) mismatch(key, *v, "string");
    out = v->get<std::string>();
  }
}

void FieldReader::integer(const char* key, std::int64_t& out) const {
  if (auto* v = find(key)) {
    if (v->is_number_integer()) {
      out = v->get<std::int64_t>();
      // is_number_integer also holds for unsigned numbers, so 9223372036854775808 gets this far
      // and must be refused here, since it does not fit int64.
      if (v->is_number_unsigned() &&
          v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        mismatch(key, *v, "int64");
      }
      return;
    }
    mismatch(key, *v, "int64");
  }
}

void FieldReader::integer(const char* key, int& out) const {
  // Starting from the current value keeps the field when the key is absent.
  std::int64_t v = out;
  integer(key, v);
  // A value outside the int range can only have come from the key, because the starting value was
  // an int; find is therefore not null here. For example, 3000000000 is refused.
  if (v < INT32_MIN || v > INT32_MAX) mismatch(key, *find(key), "int");
  out = static_cast<int>(v);
}

void FieldReader::uinteger(const char* key, std::uint64_t& out) const {
  if (auto* v = find(key)) {
    // The parser stores integers without a minus sign as unsigned, so 5 passes while -5 and 5.0 do
    // not.
    if (!v->is_number_unsigned()) mismatch(key, *v, "uint64");
    out = v->get<std::uint64_t>();
  }
}

void FieldReader::boolean(const char* key, bool& out) const {
  if (auto* v = find(key)) {
    if (!v->is_boolean()) mismatch(key, *v, "bool");
    out = v->get<bool>();
  }
}

// Leaves an empty optional empty when the key is absent or null, so callers can tell that from an
// explicit false.
void FieldReader::optBoolean(const char* key, std::optional<bool>& out) const {
  if (auto* v = find(key)) {
    if (!v->is_boolean()) mismatch(key, *v, "bool");
    out = v->get<bool>();
  }
}

void FieldReader::textList(const char* key, std::vector<std::string>& out) const {
  if (auto* v = find(key)) {
    if (!v->is_array()) mismatch(key, *v, "[]string");
    // Collected apart and moved at the end, so a bad item throws with the field still unchanged.
    std::vector<std::string> items;
    for (const auto& item : *v) {
      // A null item becomes an empty text, keeping the positions of the others.
      if (item.is_null()) {
        items.emplace_back();
        continue;
      }
      if (!item.is_string()) mismatch(key, item, "string");
      items.push_back(item.get<std::string>());
    }
    out = std::move(items);
  }
}

// Unlike the typed readers, this one copies an explicit null too; only an absent key leaves the
// field alone.
void FieldReader::raw(const char* key, Json& out) const {
  if (!j_.is_object()) return;
  auto it = j_.find(key);
  if (it != j_.end()) out = *it;
}

Error decodeError(const DecodeFailure& f) { return newError(f.what()); }

}  // namespace quelvovpn::base
