// What a soak run watches in its own process: resident memory and the number of
// threads. Read from the process's status where the system offers it (/proc); elsewhere
// both read 0 and the checks that need them are skipped.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zevo::testing {

// Under AddressSanitizer resident memory keeps growing with its quarantine of freed
// blocks, so it says nothing about leaks; LeakSanitizer checks at exit instead.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentMemoryMeaningful = false;
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif
#else
inline constexpr bool kResidentMemoryMeaningful = true;
#endif

inline uint64_t residentBytes() {
  std::ifstream in("/proc/self/statm");
  uint64_t total = 0, resident = 0;
  if (!kResidentMemoryMeaningful || !(in >> total >> resident)) return 0;
  return resident * 4096;
}

inline int threadCount() {
  std::error_code error;
  int n = 0;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error))
    ++n;
  return error ? 0 : n;
}

inline bool soakWanted() { return std::getenv("ZEVO_SOAK") != nullptr; }

// Seconds of the navigation soak: ZEVO_SOAK_SECONDS, 600 by default.
inline int soakSeconds() {
  const char* text = std::getenv("ZEVO_SOAK_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 600;
}

}  // namespace zevo::testing
