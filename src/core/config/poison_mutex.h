// A mutex around a value that carries a failure mark: a holder that leaves its
// guarded section by an exception marks it for good, and every later attempt
// to take it reports "poisoned lock: another task failed inside".
#pragma once

#include <exception>
#include <mutex>
#include <utility>

#include "platform/result.h"

namespace velmora::config {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

template <class T>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) {
        owner_->poisoned_ = true;
      }
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    PoisonMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  template <class... A>
  explicit PoisonMutex(A&&... args) : value_(std::forward<A>(args)...) {}

  // Waits for the lock. With the mark set the lock is released at once and the
  // error is the poisoned-lock text. Not re-entrant.
  Result<Guard> lock() {
    Guard guard(*this);
    if (poisoned_) return err(kPoisonedLockText);
    return Result<Guard>(std::move(guard));
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // written and read only while mutex_ is held
  T value_;
};

}  // namespace velmora::config
