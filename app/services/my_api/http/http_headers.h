#pragma once
// An ordered list of header lines: names compare without case, repeated names (Set-Cookie, Date,
// Age) keep every line in wire order.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvo {

class HttpHeaders {
 public:
  using Line = std::pair<std::string, std::string>;

  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<Line> lines) : lines_(lines) {}

  // The first value of that name.
  std::optional<std::string> get(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;
  bool has(std::string_view name) const;
  size_t count(std::string_view name) const;
  // Replaces every line of that name with one line (at the place of the first).
  void set(std::string_view name, std::string value);
  // Sets it only when no line of that name exists.
  void setIfAbsent(std::string_view name, std::string value);
  void add(std::string name, std::string value);
  void remove(std::string_view name);
  // Lines of `other` replace lines of the same name here.
  void merge(const HttpHeaders& other);

  const std::vector<Line>& lines() const { return lines_; }
  bool empty() const { return lines_.empty(); }
  bool operator==(const HttpHeaders&) const = default;

  static bool sameName(std::string_view a, std::string_view b);

 private:
  std::vector<Line> lines_;
};

}  // namespace quelvo
