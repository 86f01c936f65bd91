// The entry of a GUI program: main hands over to the program's WinMain.
#include "platform/kernel/command_line.h"
#include "platform/kernel/kernel.h"

int main() {
  LPSTR arguments = const_cast<LPSTR>(platform::skipProgramName(GetCommandLineA()));
  return WinMain(reinterpret_cast<HINSTANCE>(GetModuleHandleA(nullptr)), nullptr, arguments, SW_SHOWDEFAULT);
}
