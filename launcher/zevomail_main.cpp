// The launcher program's entry. Its own command line is not used.
#include "launcher/launcher.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return zevo::launcher::runLauncher(); }
