// Finding and loading resources: the archives linked into the program and the one
// appended to its executable file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/kernel/process_environment.h"
#include "platform/resource/appended_archive.h"
#include "platform/resource/linked_archive.h"
#include "platform/resource/resource.h"
#include "platform/resource/resource_store.h"

namespace platform {

namespace {

using zevo::resources::ArchiveEntryView;

// Points at an archive's bytes without copying or owning them, so they must outlive every
// ResourceSet parsed from them.
struct LinkedBytes {
  const unsigned char* bytes;
  size_t size;
};

// Archives register before main runs, from static objects; they are parsed on first use.
std::mutex& registryMutex() {
  // A function-local static is built on first call. Registration runs from constructors of static
  // objects in other files, whose order is not fixed, so a namespace-scope mutex might not exist
  // yet.
  static std::mutex m;
  return m;
}
std::vector<LinkedBytes>& registeredArchives() {
  // Built on first use for the same reason as the mutex. Callers hold registryMutex while they
  // touch the list.
  static std::vector<LinkedBytes> archives;
  return archives;
}

// Parsing state kept between lookups. linkedParsed counts the registered archives already handled,
// so each is parsed once and late registrations are picked up by the next lookup. Each set sits
// behind a unique_ptr, so Resource addresses, which serve as HRSRC handles, survive growth of the
// outer vector.
struct ProgramResources {
  std::vector<std::unique_ptr<ResourceSet>> sets;  // linked ones first, the appended one last
  size_t linkedParsed = 0;
  bool appendedRead = false;
  bool hasAppended = false;
};

ProgramResources& programResources() {
  static ProgramResources resources;
  return resources;
}

// Builds the entry list for one archive, or returns null when it does not parse. The set's own
// bytes member stays empty here; a caller that owns the buffer moves it in afterwards.
std::unique_ptr<ResourceSet> setOf(const uint8_t* bytes, size_t size) {
  std::vector<ArchiveEntryView> entries;
  if (!zevo::resources::parseArchive(bytes, size, entries)) return nullptr;
  auto set = std::make_unique<ResourceSet>();
  for (const ArchiveEntryView& e : entries) set->resources.push_back(Resource{e});
  return set;
}

// The resources as they stand now, parsed up to the last archive registered.
const std::vector<std::unique_ptr<ResourceSet>>& currentSets() {
  std::lock_guard<std::mutex> hold(registryMutex());
  ProgramResources& program = programResources();
  const std::vector<LinkedBytes>& linked = registeredArchives();
  // The counter advances even when an archive fails to parse, so a damaged one is skipped for good
  // and does not hold up those after it.
  for (; program.linkedParsed < linked.size(); ++program.linkedParsed) {
    const LinkedBytes& l = linked[program.linkedParsed];
    if (auto set = setOf(l.bytes, l.size)) {
      // Keep the appended archive last.
      const auto at = program.hasAppended ? program.sets.end() - 1 : program.sets.end();
      program.sets.insert(at, std::move(set));
    }
  }
  if (!program.appendedRead) {
    // Set before the attempt, so a program without an appended archive does not have its file
    // opened again on every lookup.
    program.appendedRead = true;
    if (auto set = readAppendedArchive(programFileName())) {
      program.sets.push_back(std::move(set));
      program.hasAppended = true;
    }
  }
  return program.sets;
}

// One type or name to search for. isNumber decides whether number or name is meaningful.
struct Key {
  bool isNumber;
  uint16_t number;
  std::string name;
};

// A type or name argument: MAKEINTRESOURCEA(id), "#id" or a name.
bool keyOf(LPCSTR value, Key& key) {
  if (value == nullptr) return false;
  if (IS_INTRESOURCE(value)) {
    // For an integer resource the pointer value itself is the id, so it must not be dereferenced.
    key = Key{true, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(value)), {}};
    return true;
  }
  // Decimal digits only: "#12" goes through n = 1 to 12. A bare "#", any other character, or a
  // value above 65535 makes the key invalid. Testing after each digit also keeps n from
  // overflowing.
  if (value[0] == '#') {
    unsigned long n = 0;
    const char* p = value + 1;
    if (*p == '\0') return false;
    for (; *p != '\0'; ++p) {
      if (*p < '0' || *p > '9') return false;
      n = n * 10 + static_cast<unsigned long>(*p - '0');
      if (n > 0xFFFF) return false;
    }
    key = Key{true, static_cast<uint16_t>(n), {}};
    return true;
  }
  // Upper-cased once here so that matches can use plain equality.
  key = Key{false, 0, zevo::resources::upperName(value)};
  return true;
}

bool matches(const Key& key, bool isNumber, uint16_t number, const char* name) {
  if (key.isNumber != isNumber) return false;
  return isNumber ? key.number == number : key.name == name;
}

// Preference among languages when none is asked for: US English, neutral, any.
int rank(uint16_t language) { return language == 0x0409 ? 0 : language == 0 ? 1 : 2; }

}  // namespace

// Only records the range; parsing waits for the first lookup, so nothing is reported here if the
// archive is damaged.
LinkedResourceArchive::LinkedResourceArchive(const unsigned char* bytes, size_t size) {
  std::lock_guard<std::mutex> hold(registryMutex());
  registeredArchives().push_back(LinkedBytes{bytes, size});
}

std::unique_ptr<ResourceSet> readAppendedArchive(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Closes the descriptor on every return path below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
  // Also keeps the unsigned subtraction that locates the trailer from wrapping around.
  if (fileSize < zevo::resources::kTrailerSize) return nullptr;
  uint8_t trailer[zevo::resources::kTrailerSize];
  // pread may deliver fewer bytes than asked, so it repeats until n have arrived. An error or the
  // end of the file before that counts as failure.
  auto readAt = [&](uint8_t* out, size_t n, uint64_t at) {
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread(fd, out + done, n - done, static_cast<off_t>(at + done));
      if (r <= 0) return false;
      done += static_cast<size_t>(r);
    }
    return true;
  };
  if (!readAt(trailer, sizeof(trailer), fileSize - sizeof(trailer))) return nullptr;
  uint64_t offset = 0;
  uint32_t size = 0;
  if (!zevo::resources::locateAppendedArchive(trailer, sizeof(trailer), fileSize, offset, size)) return nullptr;
  std::vector<uint8_t> bytes(size);
  if (!readAt(bytes.data(), size, offset)) return nullptr;
  // The bytes are checked against the trailer before any of them are parsed.
  if (!zevo::resources::checkAppendedArchive(bytes.data(), bytes.size(), trailer)) return nullptr;
  auto set = setOf(bytes.data(), bytes.size());
  if (set == nullptr) return nullptr;
  set->bytes = std::move(bytes);  // the views point into the vector's buffer, which moves with it
  return set;
}

const Resource* findResourceIn(const ResourceSet& set, LPCSTR type, LPCSTR name, WORD language) {
  Key typeKey, nameKey;
  if (!keyOf(type, typeKey) || !keyOf(name, nameKey)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Remembers that the type matched at least once, which selects between the two not-found errors.
  bool typeFound = false;
  const Resource* best = nullptr;
  for (const Resource& r : set.resources) {
    const ArchiveEntryView& e = r.entry;
    if (!matches(typeKey, e.typeIsNumber, e.typeNumber, e.typeName)) continue;
    typeFound = true;
    if (!matches(nameKey, e.nameIsNumber, e.nameNumber, e.nameName)) continue;
    // A specific language must match exactly, with no fallback. Only language 0 goes on to the
    // ranking, where the strict comparison keeps the earliest of equally ranked entries.
    if (language != 0) {
      if (e.language == language) return &r;
      continue;
    }
    if (best == nullptr || rank(e.language) < rank(best->entry.language)) best = &r;
  }
  if (best == nullptr)
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return best;
}

const Resource* findProgramResource(LPCSTR type, LPCSTR name, WORD language) {
  DWORD error = ERROR_RESOURCE_TYPE_NOT_FOUND;
  // The first set with a match wins, even if a later set holds a better-ranked language. A more
  // specific error from one set is kept, so a type found without the name is not masked by another
  // set that lacks the type.
  for (const auto& set : currentSets()) {
    if (const Resource* r = findResourceIn(*set, type, name, language)) return r;
    if (GetLastError() != ERROR_RESOURCE_TYPE_NOT_FOUND) error = GetLastError();
  }
  SetLastError(error);
  return nullptr;
}

}  // namespace platform

HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
  if (!platform::isProgramModule(module)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const platform::Resource* r = platform::findProgramResource(type, name, language);
  return reinterpret_cast<HRSRC>(const_cast<platform::Resource*>(r));
}

// Name and type are in the opposite order to FindResourceExA.
HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  return FindResourceExA(module, type, name, 0);
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  if (!platform::isProgramModule(module) || resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const auto* r = reinterpret_cast<const platform::Resource*>(resource);
  // A resource of no bytes still loads; it has a non-null address.
  static const uint8_t empty = 0;
  return const_cast<uint8_t*>(r->entry.size != 0 ? r->entry.data : &empty);
}

// The handle from LoadResource is already the data's address.
LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  if (!platform::isProgramModule(module) || resource == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return reinterpret_cast<const platform::Resource*>(resource)->entry.size;
}

BOOL WINAPI FreeResource(HGLOBAL) { return FALSE; }

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
  if (buffer == nullptr || bufferMax < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Done before the remaining checks, so each later failure leaves an empty string.
  buffer[0] = '\0';
  if (!platform::isProgramModule(instance)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Strings live in blocks of 16: block (id / 16) + 1 holds, for each of its ids in turn,
  // a WORD count of UTF-16 units and the units, without terminator.
  HRSRC block = id <= 0xFFFF ? FindResourceA(instance, MAKEINTRESOURCEA((id >> 4) + 1), RT_STRING) : nullptr;
  if (block == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const auto* r = reinterpret_cast<const platform::Resource*>(block);
  const uint8_t* p = r->entry.data;
  const uint8_t* end = p + r->entry.size;
  uint16_t count = 0;
  // Strings have varying lengths, so the earlier ones must be stepped over. Id 20 is in block 2 at
  // index 20 & 15 = 4: four strings are skipped, and the loop ends with p at the fifth one's units
  // and count set to its length.
  for (UINT index = 0;; ++index) {
    if (end - p < 2) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return 0;
    }
    count = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
    // Checked before p moves, so a count reaching past the resource's end is never followed.
    if (static_cast<size_t>(end - p) < count * 2u) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return 0;
    }
    if (index == (id & 15)) break;
    p += count * 2u;
  }
  // An unused slot in a block has a zero count, so an empty string is reported as missing.
  if (count == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  std::u16string units(count, u'\0');
  for (uint16_t i = 0; i < count; ++i) units[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
  // The first call measures and the second converts. The length is passed explicitly because the
  // units have no terminator.
  const int bytes = WideCharToMultiByte(CP_ACP, 0, units.data(), count, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, units.data(), count, text.data(), bytes, nullptr, nullptr);
  size_t n = text.size();
  // With text "aé€" (1 + 2 + 3 bytes) and bufferMax 5, n starts at 4, inside the last character,
  // and drops to 3, so "aé" is copied. text[n] is in range because n is below the text's size
  // here.
  if (n > static_cast<size_t>(bufferMax - 1)) {
    n = static_cast<size_t>(bufferMax - 1);
    // Do not cut a character: back up over continuation bytes to its start.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<int>(n);
}
