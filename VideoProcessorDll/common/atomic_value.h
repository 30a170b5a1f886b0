// SPDX-License-Identifier: MIT
// A value read and written as one indivisible access, for fields that a host may read
// or write from another thread without the processor's lock. Built on the compiler's
// atomic builtins so it needs no C++ runtime support on any target.
#ifndef VP_COMMON_ATOMIC_VALUE_H
#define VP_COMMON_ATOMIC_VALUE_H

namespace vp {

template <typename T>
class AtomicValue {
public:
    constexpr explicit AtomicValue(T initial) : value_(initial) {}
    AtomicValue(const AtomicValue&) = delete;
    AtomicValue& operator=(const AtomicValue&) = delete;

    T Load() const { return __atomic_load_n(&value_, __ATOMIC_SEQ_CST); }
    void Store(T v) { __atomic_store_n(&value_, v, __ATOMIC_SEQ_CST); }
    T Exchange(T v) { return __atomic_exchange_n(&value_, v, __ATOMIC_SEQ_CST); }

private:
    T value_;
};

// Indivisible access to a plain field that a shared layout fixes as a plain type.
template <typename T>
inline T AtomicLoad(const T* field) {
    return __atomic_load_n(field, __ATOMIC_SEQ_CST);
}
template <typename T>
inline void AtomicStore(T* field, T v) {
    __atomic_store_n(field, v, __ATOMIC_SEQ_CST);
}

}  // namespace vp

#endif  // VP_COMMON_ATOMIC_VALUE_H
