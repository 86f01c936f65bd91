// A program the appended-archive tests pack and start. It has no linked resources; its
// command line after the program name names a file whose bytes its "EXE" 101 resource
// must equal. Exit codes: 0 all found and equal, 1 "EXE" differs, 2 "EXE" missing,
// 3 "FLAGS" 103 missing or without "S", 4 "ZEVO" 102 missing, 5 no expected file given.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

std::vector<unsigned char> resource(LPCSTR type, int id) {
  HRSRC r = FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
  if (r == nullptr) return {};
  HGLOBAL g = LoadResource(nullptr, r);
  const auto* p = static_cast<const unsigned char*>(LockResource(g));
  std::vector<unsigned char> out(p, p + SizeofResource(nullptr, r));
  FreeResource(g);
  return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const std::string expectedPath = commandLine;
  if (expectedPath.empty()) return 5;
  std::ifstream in(expectedPath, std::ios::binary);
  const std::vector<unsigned char> expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (FindResourceA(nullptr, MAKEINTRESOURCEA(101), "EXE") == nullptr) return 2;
  if (resource("EXE", 101) != expected) return 1;
  const std::vector<unsigned char> flags = resource("FLAGS", 103);
  if (flags.size() != 36 || std::string(flags.begin(), flags.end()).find('S') == std::string::npos) return 3;
  if (FindResourceA(nullptr, MAKEINTRESOURCEA(102), "zevo") == nullptr) return 4;
  return 0;
}
