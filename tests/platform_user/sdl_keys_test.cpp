// The SDL backend's keyboard table: what each SDL key becomes as a virtual key, with and
// without NumLock, as a Windows keyboard driver reports it.
#include <gtest/gtest.h>

#include "platform/backend/sdl/sdl_keys.h"
#include "platform/win32.h"

namespace {

// Checks a table of SDL keys, each with the modifiers held, against the virtual key that
// virtualKeyOf must return. The function is called directly, so no window, display or running
// backend is needed. To cover another key, add a row to kKeyCases; the single test walks through
// them.
struct KeyCase {
  const char* what;
  SDL_Keycode key;
  Uint16 modifiers;
  // 0 stands for a key that is not passed on.
  int expected;
};

// Letters expect the capital's code with or without Shift, because a virtual key names the key and
// not the character typed. On the keypad, KMOD_NUM decides between digit and cursor key: 4 gives
// VK_NUMPAD4 with it and VK_LEFT without. Shift changes neither outcome, as the rows combining it
// with the keypad show, and plus, minus and Enter are expected to keep one meaning.
const KeyCase kKeyCases[] = {
    {"letter", SDLK_x, KMOD_NONE, 'X'},
    {"letter with Shift", SDLK_z, KMOD_LSHIFT, 'Z'},
    {"digit", SDLK_4, KMOD_NONE, '4'},
    {"function key", SDLK_F1, KMOD_NONE, VK_F1},
    {"last function key", SDLK_F12, KMOD_NONE, VK_F12},
    {"arrow", SDLK_LEFT, KMOD_NONE, VK_LEFT},
    {"plus on the main keyboard", SDLK_EQUALS, KMOD_LSHIFT, VK_OEM_PLUS},
    {"minus on the main keyboard", SDLK_MINUS, KMOD_NONE, VK_OEM_MINUS},
    {"right Shift", SDLK_RSHIFT, KMOD_NONE, VK_SHIFT},
    {"right Ctrl", SDLK_RCTRL, KMOD_NONE, VK_CONTROL},
    {"Alt", SDLK_LALT, KMOD_NONE, VK_MENU},
    {"left Windows key", SDLK_LGUI, KMOD_NONE, VK_LWIN},
    {"right Windows key", SDLK_RGUI, KMOD_NONE, VK_RWIN},
    {"Caps Lock", SDLK_CAPSLOCK, KMOD_NONE, VK_CAPITAL},
    {"keypad plus", SDLK_KP_PLUS, KMOD_NUM, VK_ADD},
    {"keypad minus without NumLock", SDLK_KP_MINUS, KMOD_NONE, VK_SUBTRACT},
    {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, VK_RETURN},
    // NumLock on: the keypad's digits.
    {"keypad 0, NumLock", SDLK_KP_0, KMOD_NUM, VK_NUMPAD0},
    {"keypad 4, NumLock", SDLK_KP_4, KMOD_NUM, VK_NUMPAD4},
    {"keypad 9, NumLock and Shift", SDLK_KP_9, KMOD_NUM | KMOD_LSHIFT, VK_NUMPAD9},
    {"keypad point, NumLock", SDLK_KP_PERIOD, KMOD_NUM, VK_DECIMAL},
    // NumLock off: the cursor keys printed under the digits.
    {"keypad 4", SDLK_KP_4, KMOD_NONE, VK_LEFT},
    {"keypad 6", SDLK_KP_6, KMOD_NONE, VK_RIGHT},
    {"keypad 8", SDLK_KP_8, KMOD_NONE, VK_UP},
    {"keypad 2", SDLK_KP_2, KMOD_NONE, VK_DOWN},
    {"keypad 7", SDLK_KP_7, KMOD_NONE, VK_HOME},
    {"keypad 1", SDLK_KP_1, KMOD_NONE, VK_END},
    {"keypad 9", SDLK_KP_9, KMOD_NONE, VK_PRIOR},
    {"keypad 3", SDLK_KP_3, KMOD_NONE, VK_NEXT},
    {"keypad 0", SDLK_KP_0, KMOD_NONE, VK_INSERT},
    {"keypad 5", SDLK_KP_5, KMOD_NONE, VK_CLEAR},
    {"keypad point", SDLK_KP_PERIOD, KMOD_NONE, VK_DELETE},
    {"keypad 4 with Shift only", SDLK_KP_4, KMOD_LSHIFT, VK_LEFT},
    // Keys the layer does not report.
    {"unknown key", SDLK_AUDIOPLAY, KMOD_NONE, 0},
};

TEST(SdlKeys, EveryKeyBecomesTheVirtualKeyWindowsSends) {
  for (const KeyCase& c : kKeyCases) {
    // Names the row in a failure message, since the rows share one EXPECT.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zevo::backend::virtualKeyOf(c.key, c.modifiers), c.expected);
  }
}

}  // namespace
