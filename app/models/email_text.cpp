#include "models/email_text.h"

namespace quelvo::email_change {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool emailShape(const std::string& text) {
  const size_t at = text.find('@');
  if (at == 0 || at == std::string::npos) return false;
  for (char c : text)
    if (isSpace(c)) return false;
  const std::string domain = text.substr(at + 1);
  if (domain.find('@') != std::string::npos) return false;
  // The first dot past the first character must not be the last character.
  const size_t dot = domain.find('.', 1);
  return dot != std::string::npos && dot + 1 < domain.size();
}

}  // namespace quelvo::email_change
