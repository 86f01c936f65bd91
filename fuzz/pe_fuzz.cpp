// The PE resource reader and writer on raw bytes: whatever the file, reading ends in a
// list or a reason; a program that takes new resources reads back with them, replacing
// the entries they name and keeping every other one.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/zvo/pack/pe_resources.h"

namespace {

using zvo::pe::Resource;
using zvo::pe::ResourceKey;

bool sameEntry(const Resource& a, const Resource& b) {
  return a.type == b.type && a.name == b.name && a.language == b.language;
}

const Resource* find(const std::vector<Resource>& all, const Resource& wanted) {
  for (const Resource& r : all)
    if (sameEntry(r, wanted)) return &r;
  return nullptr;
}

size_t count(const std::vector<Resource>& all, const Resource& wanted) {
  size_t n = 0;
  for (const Resource& r : all) n += sameEntry(r, wanted) ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> program(data, data + size);
  std::vector<Resource> existing;
  std::string reason;
  const bool readable = zvo::pe::readResources(program, existing, reason);
  if (!readable && reason.empty()) std::abort();

  const std::vector<Resource> added = {
      {ResourceKey::of("EXE"), ResourceKey::of(uint16_t{101}), 1033, {'v', 'i', 'e', 'w'}, 0},
      {ResourceKey::of(uint16_t{14}), ResourceKey::of(uint16_t{128}), 1033, {1, 2, 3}, 0},
  };
  std::vector<uint8_t> out;
  if (!zvo::pe::addResources(program, added, out, reason)) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (!readable) std::abort();  // a program whose resources cannot be read takes no new ones
  std::vector<Resource> after;
  if (!zvo::pe::readResources(out, after, reason)) std::abort();
  for (const Resource& a : added) {
    const Resource* found = find(after, a);
    if (found == nullptr || found->data != a.data) std::abort();
  }
  for (const Resource& r : existing) {
    // A hostile tree may name one entry twice; which of the two reads back first is open.
    if (find(added, r) != nullptr || count(existing, r) > 1) continue;
    const Resource* found = find(after, r);
    if (found == nullptr || found->data != r.data) std::abort();
  }
  return 0;
}
