#pragma once
// A value shared between threads that is always read and written whole.

#include <mutex>
#include <utility>

namespace zarvo {

template <typename T>
class SharedValue {
public:
    SharedValue() = default;
    explicit SharedValue(T value) : value_(std::move(value)) {}
    SharedValue(const SharedValue&) = delete;
    SharedValue& operator=(const SharedValue&) = delete;

    T get() const
    {
        const std::scoped_lock guard(mutex_);
        return value_;
    }

    void set(T value)
    {
        const std::scoped_lock guard(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

}  // namespace zarvo
