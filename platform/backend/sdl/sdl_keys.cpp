// The keyboard table: SDL keys to the virtual keys a Windows keyboard driver sends.
#include "platform/backend/sdl/sdl_keys.h"

#include "platform/user/virtual_keys.h"

namespace zevo::backend {
namespace {

struct KeyName {
  SDL_Keycode key;
  int virtualKey;
};

constexpr KeyName kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK},    {SDLK_TAB, VK_TAB},          {SDLK_RETURN, VK_RETURN},
    {SDLK_ESCAPE, VK_ESCAPE},     {SDLK_SPACE, VK_SPACE},      {SDLK_PAUSE, VK_PAUSE},
    {SDLK_PAGEUP, VK_PRIOR},      {SDLK_PAGEDOWN, VK_NEXT},    {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},         {SDLK_LEFT, VK_LEFT},        {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},       {SDLK_DOWN, VK_DOWN},        {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
    // Modifiers: Win32 names both Shift keys VK_SHIFT in key messages, and so on.
    {SDLK_LSHIFT, VK_SHIFT},      {SDLK_RSHIFT, VK_SHIFT},     {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},     {SDLK_LALT, VK_MENU},        {SDLK_RALT, VK_MENU},
    {SDLK_LGUI, VK_LWIN},         {SDLK_RGUI, VK_RWIN},        {SDLK_APPLICATION, VK_APPS},
    {SDLK_CAPSLOCK, VK_CAPITAL},  {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
    // The main keyboard's punctuation by its US key, whatever the shift state types.
    {SDLK_EQUALS, VK_OEM_PLUS},   {SDLK_PLUS, VK_OEM_PLUS},    {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_COMMA, VK_OEM_COMMA},   {SDLK_PERIOD, VK_OEM_PERIOD}, {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_SLASH, VK_OEM_2},
    // The keypad's keys that NumLock does not change.
    {SDLK_KP_PLUS, VK_ADD},       {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_MULTIPLY, VK_MULTIPLY},
    {SDLK_KP_DIVIDE, VK_DIVIDE},  {SDLK_KP_ENTER, VK_RETURN},
};

// The keypad keys that NumLock turns from cursor keys into digits.
struct KeypadKey {
  SDL_Keycode key;
  int numLockOn;
  int numLockOff;
};

constexpr KeypadKey kKeypad[] = {
    {SDLK_KP_0, VK_NUMPAD0, VK_INSERT}, {SDLK_KP_1, VK_NUMPAD1, VK_END},   {SDLK_KP_2, VK_NUMPAD2, VK_DOWN},
    {SDLK_KP_3, VK_NUMPAD3, VK_NEXT},   {SDLK_KP_4, VK_NUMPAD4, VK_LEFT},  {SDLK_KP_5, VK_NUMPAD5, VK_CLEAR},
    {SDLK_KP_6, VK_NUMPAD6, VK_RIGHT},  {SDLK_KP_7, VK_NUMPAD7, VK_HOME},  {SDLK_KP_8, VK_NUMPAD8, VK_UP},
    {SDLK_KP_9, VK_NUMPAD9, VK_PRIOR},  {SDLK_KP_PERIOD, VK_DECIMAL, VK_DELETE},
};

}  // namespace

int virtualKeyOf(SDL_Keycode key, Uint16 modifiers) {
  // Letters and digits are their upper-case character, function keys a run from VK_F1.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  for (const KeyName& entry : kKeys)
    if (entry.key == key) return entry.virtualKey;
  for (const KeypadKey& entry : kKeypad)
    if (entry.key == key) return (modifiers & KMOD_NUM) ? entry.numLockOn : entry.numLockOff;
  return 0;
}

}  // namespace zevo::backend
