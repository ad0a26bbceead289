#pragma once

// KZ_SANITIZED_RUNTIME is 1 in a build under AddressSanitizer or ThreadSanitizer, whose runtimes
// own the heap and lock functions and slow every test down. GCC names the sanitizers with
// macros, clang through __has_feature. Includes nothing, so a source that defines the lock
// functions itself may include it first.
#if defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
  #define KZ_SANITIZED_RUNTIME 1
 #endif
#endif
#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #ifndef KZ_SANITIZED_RUNTIME
  #define KZ_SANITIZED_RUNTIME 1
 #endif
#endif
#ifndef KZ_SANITIZED_RUNTIME
 #define KZ_SANITIZED_RUNTIME 0
#endif
