// Reading the program's resources for cursors, icons, bitmaps and dialogs.
#include "platform/user/user_private.h"

namespace zevo::user {

const uint8_t* resourceData(HINSTANCE instance, LPCSTR name, LPCSTR type, DWORD* size) {
  *size = 0;
  HRSRC found = FindResourceA(instance, name, type);
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(instance, found);
  const auto* data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
  if (data) *size = SizeofResource(instance, found);
  return data;
}

}  // namespace zevo::user
