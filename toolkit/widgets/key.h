#pragma once
// Keys identify a widget among its siblings across rebuilds. A value key compares by its text; a
// global key by identity, and can answer the element it is mounted on and its laid-out rectangle.
#include <memory>
#include <string>

#include "widgets/geometry.h"

namespace quelvo {

class Element;
class StateBase;

namespace detail {
struct GlobalKeySlot {
  Element* element = nullptr;
  std::string label;
};
}  // namespace detail

class Key {
 public:
  Key() = default;
  explicit Key(std::string value) : value_(std::move(value)) {}
  explicit Key(const char* value) : value_(value) {}
  bool empty() const { return value_.empty() && !slot_; }
  const std::string& value() const { return value_; }
  bool isGlobal() const { return static_cast<bool>(slot_); }
  bool operator==(const Key& o) const {
    return slot_ || o.slot_ ? slot_ == o.slot_ : value_ == o.value_;
  }
  bool operator<(const Key& o) const {
    if (slot_ != o.slot_) return slot_ < o.slot_;
    return value_ < o.value_;
  }

 protected:
  std::string value_;
  std::shared_ptr<detail::GlobalKeySlot> slot_;
  friend class Element;
};

class GlobalKey : public Key {
 public:
  explicit GlobalKey(std::string label = {}) {
    slot_ = std::make_shared<detail::GlobalKeySlot>();
    slot_->label = label;
    value_ = std::move(label);
  }
  Element* currentElement() const { return slot_->element; }
  // The state of the stateful widget carrying this key, if mounted and of type S.
  template <class S>
  S* currentState() const;
  // The laid-out rectangle in root coordinates (empty when not mounted or not laid out).
  Rect currentRect() const;
};

}  // namespace quelvo
