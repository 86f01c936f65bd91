/*
 * Fills the About box from the version resource of the module's own file. readVersionStrings finds
 * the file, loads its version block into a temporary buffer and copies three values out; aboutText
 * joins them into one line, and showAboutBox shows it. When the version block cannot be read, the
 * caller gets the failing HResult and no box appears.
 */
#include "viewer/about_box.h"

#include <cstdio>

#include "foundation/memory_buffer.h"

namespace zevo {

namespace {

// The longest value taken from the version block, and the About line.
constexpr int kVersionTextLength = 256;

}  // namespace

HResult readVersionStrings(HINSTANCE instance, VersionStrings& out) {
  try {
    char fileName[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(instance, fileName, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut, so it cannot be used.
    if (length == 0 || length >= MAX_PATH) return E_UNEXPECTED;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(fileName, &handle);
    if (size == 0) return E_FAIL;
    ComHolder<MemoryBlockAlloc> buffer(new MemoryBuffer());
    if (buffer->allocate(size) < 0) return E_FAIL;
    ComHolder<MemoryBlock> block = queryOrThrow<MemoryBlock>(buffer.get());
    void* data = block->data();
    if (!GetFileVersionInfoA(fileName, 0, size, data)) return E_FAIL;

    char prefix[32] = "040904e4\\";
    void* value = nullptr;
    UINT valueLength = 0;
    if (VerQueryValueA(data, "\\VarFileInfo\\Translation", &value, &valueLength) && value != nullptr &&
        valueLength >= 4) {
      const auto* words = static_cast<const WORD*>(value);
      // Takes the first language and code page pair: words 0x0409 and 0x04e4 give "040904e4\".
      // Without a table of at least four bytes, the preset prefix stays.
      std::snprintf(prefix, sizeof prefix, "%04x%04x\\", words[0], words[1]);
    }
    struct VersionKey {
      const char* name;
      std::string* target;
    };
    const VersionKey keys[] = {{"ProductName", &out.productName},
                        {"ProductVersion", &out.productVersion},
                        {"LegalCopyright", &out.legalCopyright}};
    for (const VersionKey& key : keys) {
      const std::string path = std::string("\\StringFileInfo\\") + prefix + key.name;
      value = nullptr;
      valueLength = 0;
      // A key that is not found leaves its string as it was, and the result is still S_OK. The
      // value lies inside the version block, so it is copied while the block is held.
      if (VerQueryValueA(data, path.c_str(), &value, &valueLength) && value != nullptr) {
        const char* text = static_cast<const char*>(value);
        size_t n = 0;
        while (n + 1 < kVersionTextLength && text[n] != '\0') ++n;
        key.target->assign(text, n);
      }
    }
    return S_OK;
  } catch (const CMemoryException&) {
    return E_FAIL;
  } catch (const CComError& error) {
    return error.code;
  }
}

std::string aboutText(const VersionStrings& strings) {
  char text[kVersionTextLength];
  // Three values of up to 255 bytes may not fit; snprintf cuts the line at 255 and ends it with a
  // zero.
  std::snprintf(text, sizeof text, "%s v%s - %s", strings.productName.c_str(), strings.productVersion.c_str(),
                strings.legalCopyright.c_str());
  return text;
}

HResult showAboutBox(HWND owner, HINSTANCE instance) {
  VersionStrings strings;
  const HResult hr = readVersionStrings(instance, strings);
  if (hr < 0) return hr;
  MessageBoxA(owner, aboutText(strings).c_str(), "About...", MB_OK | MB_SETFOREGROUND);
  return S_OK;
}

}  // namespace zevo
