/*
 * Stores header lines in one vector and finds them by scanning it with a caseless name comparison,
 * so order and repeats survive. Lookups return copies of the values, while changes by name go
 * through the same comparison and leave the order of the other lines alone.
 */
#include "services/my_api/http/http_headers.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace quelvo {

bool HttpHeaders::sameName(std::string_view a, std::string_view b) {
  // The size check must come first, because this form of std::equal reads as many characters from
  // b as a has. g_ascii_tolower ignores the locale, so names compare the same under every language
  // setting.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& [n, v] : lines_) {
    if (sameName(n, name)) return v;
  }
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : lines_) {
    if (sameName(n, name)) out.push_back(v);
  }
  return out;
}

bool HttpHeaders::has(std::string_view name) const { return count(name) > 0; }

size_t HttpHeaders::count(std::string_view name) const {
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(),
                                           [&](const Line& l) { return sameName(l.first, name); }));
}

void HttpHeaders::set(std::string_view name, std::string value) {
  auto first = std::find_if(lines_.begin(), lines_.end(),
                            [&](const Line& l) { return sameName(l.first, name); });
  if (first == lines_.end()) {
    lines_.emplace_back(std::string(name), std::move(value));
    return;
  }
  // The line keeps its place and its original spelling; only the value changes. Setting "b" to 9
  // on A:1, B:2, C:3, b:4 gives A:1, B:9, C:3.
  first->second = std::move(value);
  auto idx = first - lines_.begin();
  // Starts one past the first match, so the line just updated is not erased with its duplicates.
  lines_.erase(std::remove_if(lines_.begin() + idx + 1, lines_.end(),
                              [&](const Line& l) { return sameName(l.first, name); }),
               lines_.end());
}

void HttpHeaders::setIfAbsent(std::string_view name, std::string value) {
  if (!has(name)) lines_.emplace_back(std::string(name), std::move(value));
}

void HttpHeaders::add(std::string name, std::string value) {
  lines_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
  lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                              [&](const Line& l) { return sameName(l.first, name); }),
               lines_.end());
}

void HttpHeaders::merge(const HttpHeaders& other) {
  // Names already cleared during this merge. Without it, the second of two Set-Cookie lines in
  // other would remove the first one just added. Merging Set-Cookie:b and Set-Cookie:c into X:1,
  // Set-Cookie:a gives X:1, Set-Cookie:b, Set-Cookie:c.
  std::vector<std::string> replaced;
  for (const auto& [n, v] : other.lines_) {
    bool seen = std::any_of(replaced.begin(), replaced.end(),
                            [&](const std::string& r) { return sameName(r, n); });
    if (!seen) {
      remove(n);
      replaced.push_back(n);
    }
    lines_.emplace_back(n, v);
  }
}

}  // namespace quelvo
