#pragma once
// Overwrites secrets (passwords, keys, key schedules) before their memory is
// given back, in a way the compiler may not drop as a dead store.

#include <cstddef>
#include <string.h>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

inline void wipe(void* data, size_t length)
{
    if (data && length > 0)
        ::explicit_bzero(data, length);
}

// The whole capacity: text that was longer once may still sit past size().
inline void wipe(std::string& text)
{
    text.resize(text.capacity());
    wipe(text.data(), text.size());
    text.clear();
}

template <typename T>
void wipe(std::vector<T>& bytes)
{
    static_assert(std::is_trivially_copyable_v<T>);
    wipe(bytes.data(), bytes.capacity() * sizeof(T));
    bytes.clear();
}

} // namespace platform
