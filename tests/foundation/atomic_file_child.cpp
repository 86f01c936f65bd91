// A program the atomic writer's signal test starts: "atomic_file_child OUTPUT READY"
// begins OUTPUT through the atomic writer, writes a first piece, makes READY and waits
// (up to 20 s) with the output unfinished, as a long `zvo decode -o` does; left alone,
// it commits and ends with 0.
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "platform/kernel/command_line.h"
#include "platform/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::vector<std::string> words = platform::splitCommandLine(GetCommandLineA());
  if (words.size() != 3) return 90;
  zevo::AtomicFile output;
  if (output.begin(words[1], zevo::AtomicWriteOptions{}) < 0) return 91;
  const std::vector<uint8_t> piece(4096, 0x5A);
  if (!output.write(piece.data(), piece.size())) return 92;
  if (zevo::writeFileAtomically(words[2], {'r'}) < 0) return 93;
  Sleep(20000);
  return output.commit() < 0 ? 94 : 0;
}
