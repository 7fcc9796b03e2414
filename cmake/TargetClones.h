#pragma once
// A function built for each listed processor family, the best one chosen when the program
// loads. The choice is made by a resolver that runs while the dynamic linker relocates, before
// ThreadSanitizer's runtime has started, and faults there; so a ThreadSanitizer build takes the
// plain function alone. Every family gives the same bits, so the outputs do not change.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVANE_PLAIN_KERNELS_ONLY 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ORVANE_PLAIN_KERNELS_ONLY 1
#endif

#if defined(ORVANE_PLAIN_KERNELS_ONLY)
#define ORVANE_TARGET_CLONES(...)
#else
#define ORVANE_TARGET_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
