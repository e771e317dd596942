#pragma once
// The private flags of one request: typed values under string keys that never leave the device
// (ownership guards, replay markers, diagnostics). Interceptors read and rewrite them; errors and
// responses carry the request, so the flags travel with them.
#include <any>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace quelvo {

class RequestExtras {
 public:
  template <class T>
  void set(std::string key, T value) {
    values_[std::move(key)] = std::any(std::move(value));
  }
  // The value when it is there and of type T.
  template <class T>
  const T* get(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return nullptr;
    return std::any_cast<T>(&it->second);
  }
  bool has(std::string_view key) const { return values_.find(key) != values_.end(); }
  void erase(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
  }
  // True only for a bool true stored under key.
  bool flag(std::string_view key) const {
    const bool* v = get<bool>(key);
    return v && *v;
  }
  void setFlag(std::string key) { set(std::move(key), true); }
  // A text value, or empty.
  std::string text(std::string_view key) const {
    const std::string* v = get<std::string>(key);
    return v ? *v : std::string();
  }
  // Copies every entry of other over this one.
  void merge(const RequestExtras& other) {
    for (const auto& [k, v] : other.values_) values_[k] = v;
  }
  const std::map<std::string, std::any, std::less<>>& entries() const { return values_; }

 private:
  std::map<std::string, std::any, std::less<>> values_;
};

// The guard type stored by the ownership flags.
using RequestGuard = std::function<bool()>;

}  // namespace quelvo
