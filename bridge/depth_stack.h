// One T per nesting depth of the bridge's entries. An entry that starts
// while another runs (a DDE event while the outer call waits in DDESUB,
// RUZID called from a host routine) works on the T of its own depth until it
// ends, so the entry it runs in finds its T as it left it. A nested depth's
// T starts as StartNested makes it from the outer one and is kept once made:
// every advise request a post runs is a nested entry. When memory is short
// a nested entry shares the outer T, as if there were no depths.
#ifndef RUZID_BRIDGE_DEPTH_STACK_H_
#define RUZID_BRIDGE_DEPTH_STACK_H_

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace ruzid::bridge {

// A nested T starts as a copy of the outer one.
struct CopyWhole {
  template <typename T>
  void operator()(T& nested, const T& outer) const {
    nested = outer;
  }
};

template <typename T, typename StartNested = CopyWhole>
class DepthStack {
 public:
  DepthStack() = default;
  DepthStack(const DepthStack&) = delete;
  DepthStack& operator=(const DepthStack&) = delete;

  // The running entry's T (the outermost's when no entry runs).
  T& Current() { return *current_; }
  const T& Current() const { return *current_; }

  // One activation of an entry, made first thing in it.
  class Scope {
   public:
    explicit Scope(DepthStack& stack) noexcept : stack_(stack), outer_(stack.current_) {
      if (stack.depth_ > 0) stack.EnterNested();
      ++stack.depth_;
    }
    ~Scope() {
      --stack_.depth_;
      stack_.current_ = outer_;
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    DepthStack& stack_;
    T* outer_;  // the T the entry found in use
  };

  // Calls `visit` with the outermost T and then every nested one made.
  template <typename Visit>
  void ForEach(Visit visit) const {
    visit(outermost_);
    for (const std::unique_ptr<T>& nested : nested_) {
      if (nested != nullptr) visit(*nested);
    }
  }

  // Every T back to T{}, for tests and fuzzers between cases; with no entry
  // running the nested ones are dropped.
  void ResetForTesting() {
    outermost_ = T{};
    if (depth_ == 0) {
      nested_.clear();
      current_ = &outermost_;
      return;
    }
    for (std::unique_ptr<T>& nested : nested_) {
      if (nested != nullptr) *nested = T{};
    }
  }

 private:
  // Gives an entry that starts inside another the T of its depth. Out of
  // line, so that the outermost entry's scope is its bookkeeping alone.
  [[gnu::noinline]] void EnterNested() noexcept {
    if (T* own = NestedAt(depth_)) {
      StartNested{}(*own, *current_);
      current_ = own;
    }
  }

  // The T of `depth` (1 for the first nested entry), or null when memory is
  // short.
  T* NestedAt(int depth) noexcept {
    const size_t index = static_cast<size_t>(depth - 1);
    try {
      if (nested_.size() <= index) nested_.resize(index + 1);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    if (nested_[index] == nullptr) nested_[index].reset(new (std::nothrow) T{});
    return nested_[index].get();
  }

  T outermost_{};
  std::vector<std::unique_ptr<T>> nested_;
  T* current_ = &outermost_;
  int depth_ = 0;  // entries running
};

}  // namespace ruzid::bridge

#endif  // RUZID_BRIDGE_DEPTH_STACK_H_
