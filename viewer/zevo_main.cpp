// The viewer program's entry.
#include "platform/win32.h"
#include "viewer/application.h"

// Passes startup arguments to runViewer and returns its result as exit code.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
  return zevo::runViewer(instance, commandLine, showCommand);
}
