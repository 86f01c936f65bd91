// SDL's keys as the virtual-key codes of Win32 key messages.
#pragma once

#include <SDL_keyboard.h>

namespace zevo::backend {

// The virtual key of an SDL key with the modifier state it came with (NumLock decides
// what the keypad sends); 0 for a key the layer does not report.
int virtualKeyOf(SDL_Keycode key, Uint16 modifiers);

}  // namespace zevo::backend
