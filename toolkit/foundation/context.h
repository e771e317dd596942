#pragma once
// Task-local context: a small immutable map that a Task inherits from the code that created it and
// that is restored every time the Task resumes.
#include <memory>
#include <optional>

namespace quelvo {

class ContextSnapshot {
 public:
  ContextSnapshot() = default;

  static ContextSnapshot capture();
  static void makeCurrent(const ContextSnapshot& snapshot);

  // Re-enters a captured context for a scope (GLib callbacks).
  class Enter {
   public:
    explicit Enter(const ContextSnapshot& snapshot);
    ~Enter();
    Enter(const Enter&) = delete;
    Enter& operator=(const Enter&) = delete;

   private:
    std::shared_ptr<const void> previous_;
  };

  struct Node {
    const void* key;
    std::shared_ptr<const void> value;
    std::shared_ptr<const Node> parent;
  };

  const void* lookup(const void* key) const;
  ContextSnapshot with(const void* key, std::shared_ptr<const void> value) const;

 private:
  explicit ContextSnapshot(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
  friend class ContextScope;
};

// Restores the previous context when it ends.
class ContextScope {
 public:
  explicit ContextScope(ContextSnapshot next);
  ~ContextScope();
  ContextScope(ContextScope&& other) noexcept;
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
  ContextScope& operator=(ContextScope&&) = delete;

 private:
  ContextSnapshot previous_;
  bool active_ = true;
};

template <class T>
class TaskLocal {
 public:
  std::optional<T> get() const {
    const void* v = ContextSnapshot::capture().lookup(this);
    if (!v) return std::nullopt;
    return *static_cast<const T*>(v);
  }

  // Binds a value for the current scope and for every task created inside it.
  [[nodiscard]] ContextScope bind(T value) const {
    return ContextScope(
        ContextSnapshot::capture().with(this, std::make_shared<const T>(std::move(value))));
  }
};

}  // namespace quelvo
