#pragma once

namespace glyphmill::testing {

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a test that
// limits the address space (RLIMIT_AS) cannot run under it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace glyphmill::testing
