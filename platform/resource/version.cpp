// Version information. The RT_VERSION resource is a tree of nodes in UTF-16:
//   WORD wLength (the node with its children), WORD wValueLength (characters for text,
//   bytes for binary values), WORD wType (1 text, 0 binary), the key (UTF-16, zero-
//   terminated), padding to 4 bytes, the value, padding to 4 bytes, the children.
// GetFileVersionInfoA turns it into the same tree with keys and texts in the ANSI code
// page (UTF-8 here), so VerQueryValueA can return pointers into the caller's block; text
// lengths in that block count bytes, terminator included.
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/process_environment.h"
#include "platform/resource/resource.h"
#include "platform/resource/resource_store.h"

namespace {

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

size_t align4(size_t n) { return (n + 3) & ~size_t{3}; }

void put16(std::vector<uint8_t>& out, size_t at, size_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::string narrow(const uint8_t* units, size_t count) {
  std::u16string wide(count, u'\0');
  for (size_t i = 0; i < count; ++i) wide[i] = static_cast<char16_t>(get16(units + 2 * i));
  if (count == 0) return {};
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(count), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(count), out.data(), n, nullptr, nullptr);
  return out;
}

// Converts the UTF-16 node at [begin, begin + available) and appends it to out; false
// for a damaged node. depth bounds the recursion.
bool convertNode(const uint8_t* base, size_t begin, size_t limit, std::vector<uint8_t>& out, int depth) {
  if (depth > 16 || limit - begin < 6) return false;
  const uint8_t* node = base + begin;
  const size_t length = get16(node), valueLength = get16(node + 2), type = get16(node + 4);
  if (length < 6 || length > limit - begin) return false;
  const size_t end = begin + length;
  // The key.
  size_t p = begin + 6;
  size_t keyUnits = 0;
  while (true) {
    if (end - p < 2) return false;
    if (get16(base + p) == 0) break;
    ++keyUnits;
    p += 2;
  }
  const std::string key = narrow(base + begin + 6, keyUnits);
  p = align4(p + 2);
  // The value.
  std::string text;
  const uint8_t* binary = nullptr;
  size_t binaryLength = 0;
  if (type == 1) {
    size_t units = valueLength;
    if (p > end || units * 2 > end - p) units = p > end ? 0 : (end - p) / 2;
    size_t used = units;
    while (used > 0 && get16(base + p + 2 * (used - 1)) == 0) --used;  // without terminators
    text = narrow(base + p, used);
    p += units * 2;
  } else {
    if (p > end || valueLength > end - p) return false;
    binary = base + p;
    binaryLength = valueLength;
    p += valueLength;
  }
  // The converted node.
  const size_t at = out.size();
  out.resize(at + 6);
  out.insert(out.end(), key.begin(), key.end());
  out.push_back(0);
  out.resize(align4(out.size()));
  size_t outValueLength;
  if (type == 1) {
    // A node without a value (a block of children) gets no bytes for it.
    outValueLength = valueLength == 0 ? 0 : text.size() + 1;
    if (outValueLength != 0) {
      out.insert(out.end(), text.begin(), text.end());
      out.push_back(0);
    }
  } else {
    out.insert(out.end(), binary, binary + binaryLength);
    outValueLength = binaryLength;
  }
  // The children.
  for (size_t child = align4(p); child + 6 <= end; ) {
    out.resize(align4(out.size()));
    const size_t childLength = get16(base + child);
    if (childLength == 0) break;
    if (!convertNode(base, child, end, out, depth + 1)) return false;
    child = align4(child + childLength);
  }
  const size_t converted = out.size() - at;
  if (converted > 0xFFFF || outValueLength > 0xFFFF) return false;
  put16(out, at, converted);
  put16(out, at + 2, outValueLength);
  put16(out, at + 4, type);
  return true;
}

bool isProgramFile(const char* fileName) {
  struct stat a, b;
  const std::string& program = platform::programFileName();
  return !program.empty() && ::stat(fileName, &a) == 0 && ::stat(program.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The converted version block of a file, or empty with the last error set.
std::vector<uint8_t> versionBlockOf(const char* fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  struct stat info;
  if (::stat(fileName, &info) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  const platform::Resource* r = nullptr;
  std::unique_ptr<platform::ResourceSet> other;
  if (isProgramFile(fileName)) {
    r = platform::findProgramResource(RT_VERSION, MAKEINTRESOURCEA(1), 0);
  } else if ((other = platform::readAppendedArchive(fileName)) != nullptr) {
    r = platform::findResourceIn(*other, RT_VERSION, MAKEINTRESOURCEA(1), 0);
  }
  std::vector<uint8_t> out;
  if (r == nullptr || !convertNode(r->entry.data, 0, r->entry.size, out, 0)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return {};
  }
  return out;
}

bool sameKey(const char* a, const std::string& b) {
  size_t i = 0;
  for (; i < b.size() && a[i] != '\0'; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return a[i] == '\0' && i == b.size();
}

}  // namespace

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  return static_cast<DWORD>(versionBlockOf(fileName).size());
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR fileName, DWORD /*handle*/, DWORD size, LPVOID data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<uint8_t> block = versionBlockOf(fileName);
  if (block.empty()) return FALSE;
  if (size < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, PUINT length) {
  if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* base = static_cast<const uint8_t*>(block);
  // Walks from the root down the path's parts.
  size_t node = 0, nodeEnd = get16(base);
  const char* part = subBlock;
  for (;;) {
    while (*part == '\\') ++part;
    if (*part == '\0') break;
    const char* partEnd = part;
    while (*partEnd != '\0' && *partEnd != '\\') ++partEnd;
    const std::string wanted(part, partEnd);
    // The children of node begin after its key and value.
    const size_t keyEnd = node + 6 + std::strlen(reinterpret_cast<const char*>(base + node + 6)) + 1;
    const size_t valueLength = get16(base + node + 2);
    size_t child = align4(align4(keyEnd) + valueLength);
    bool found = false;
    while (child + 6 <= nodeEnd) {
      const size_t childLength = get16(base + child);
      if (childLength < 6 || child + childLength > nodeEnd) break;
      if (sameKey(reinterpret_cast<const char*>(base + child + 6), wanted)) {
        node = child;
        nodeEnd = child + childLength;
        found = true;
        break;
      }
      child = align4(child + childLength);
    }
    if (!found) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return FALSE;
    }
    part = partEnd;
  }
  const size_t keyEnd = node + 6 + std::strlen(reinterpret_cast<const char*>(base + node + 6)) + 1;
  const UINT valueLength = get16(base + node + 2);
  if (valueLength == 0 && node == 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<uint8_t*>(base + align4(keyEnd));
  *length = valueLength;
  return TRUE;
}
