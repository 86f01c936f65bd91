/*
 * Turns result codes into text by linear search of one table, falling back to hexadecimal for
 * codes it lacks.
 */
#include "foundation/result_codes.h"

#include <cstdio>

namespace zevo {

namespace {
struct CodeEntry {
  uint32_t value;
  const char* name;
  const char* message;
};
// Stringizing the identifier keeps names in step with the header's list, which supplies the
// entries.
#define ZEVO_CODE_ENTRY(name, value, message) {value, #name, message},
constexpr CodeEntry kCodes[] = {ZEVO_RESULT_CODES(ZEVO_CODE_ENTRY)};
#undef ZEVO_CODE_ENTRY

const CodeEntry* find(HResult code) {
  for (const CodeEntry& entry : kCodes)
    if (entry.value == static_cast<uint32_t>(code)) return &entry;
  return nullptr;
}
}  // namespace

std::string resultHex(HResult code) {
  // The text takes 11 bytes: the prefix, eight digits and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
  return text;
}

std::string resultName(HResult code) {
  const CodeEntry* entry = find(code);
  return entry != nullptr ? entry->name : resultHex(code);
}

std::string resultMessage(HResult code) {
  const CodeEntry* entry = find(code);
  return entry != nullptr ? entry->message : "error " + resultHex(code);
}

}  // namespace zevo
