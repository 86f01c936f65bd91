// Adds resources to a 32-bit Windows program (PE32) without relinking it: the program's
// resource tree is read, the new entries are merged in, and a complete new tree is laid
// out in a section appended at the end. Everything else of the file stays byte for byte;
// the header checksum is cleared. Portable code: it only looks at bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zvo::pe {

// A resource type or name: a number, or a string (stored as UTF-16; the system's
// FindResourceA upper-cases the names it is given, so names meant for it are upper case).
struct ResourceKey {
  bool isName = false;
  uint16_t id = 0;
  std::u16string name;

  static ResourceKey of(uint16_t number);
  static ResourceKey of(const std::string& ascii);
  bool operator==(const ResourceKey& other) const;
};

struct Resource {
  ResourceKey type;
  ResourceKey name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
  uint32_t codePage = 0;
};

// Reads every resource of `program`. Returns false with `reason` for a file that is not a
// sound PE32 program or whose resource tree points outside it.
bool readResources(const std::vector<uint8_t>& program, std::vector<Resource>& resources, std::string& reason);

// Writes to `out` the program with `added` merged into its resources (an entry with the same
// type, name and language replaces the old one). Returns false with `reason` when the file
// is refused: not PE32, truncated or inconsistent, signed, or without room for one more
// section header.
bool addResources(const std::vector<uint8_t>& program, const std::vector<Resource>& added,
                  std::vector<uint8_t>& out, std::string& reason);

// The program without the debug information its linker left in it: the sections named
// .debug* that end its section table and the COFF symbol and string tables after them,
// which the system never loads (the headers then count the remaining sections, the image
// size and no symbols). A program laid out otherwise (other data after them, a data
// directory pointing into them, debug sections between others), or one that is not PE32,
// comes back unchanged.
std::vector<uint8_t> withoutDebugInformation(const std::vector<uint8_t>& program);

}  // namespace zvo::pe
