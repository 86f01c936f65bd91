// What the SDL backend does beyond SDL on an X server: SDL's video driver leaves these
// to the program (or does them in a way a window manager takes amiss).
#pragma once

#include <SDL.h>

namespace zevo::backend {

// Before SDL starts: every native window's class (X class hint, Wayland application
// id) is the program's, not the name of its file, unless the environment names one.
void nameWindowClass();
// Before SDL starts: with an X display and no Wayland one, SDL tries X alone (trying
// Wayland as well would add a second complaint when the X display cannot be opened).
void chooseVideoDriver();
// After SDL started: whether it found a screen a person sees. With no display it
// picks its off-screen driver, where windows would wait for input forever; a driver
// named in SDL_VIDEODRIVER is taken as asked for.
bool onVisibleScreen();
// After SDL started on X: an X error (a window manager that exits takes the windows it
// framed with it) is logged once and never ends the program.
void tolerateXErrors();
// A new top-level window is transient for no other window: SDL marks it transient for
// the root window, which some window managers show without a title bar or keyboard.
void makeTopLevel(SDL_Window* window);
// Under a window manager that reports no frame extents (twm), a position asked for is
// where the window's client area goes, as SDL means it: without this, such a manager
// puts its frame there and the client lower by the title bar, and each of SDL's own
// moves (a new size limit, a frame change) takes the window one title bar further down.
// Asked again before each move: a window manager may start, end or change meanwhile.
void keepClientWhereAsked(SDL_Window* window);
// Before a move of a window that has (or will have, once mapped) a frame: SDL learns
// the frame's extents, which it subtracts from every position. For a window not yet
// mapped it asks the window manager for them and waits for the answer; after full
// screen, until the frame is back. Two seconds at most (a busy manager is slow), then
// SDL reads them. Nothing under a manager that reports no extents.
void learnFrame(SDL_Window* window);
// After the move that gives a window its place once its frame came back: a window
// manager busy putting the frame back may place the window by the frame it had a moment
// before. Once the window keeps still, asks again beside the place by as much as it
// is off, until the client area is at (x, y) (three times at most).
void settleClientAt(SDL_Window* window, int x, int y);
// Where the client area is on the screen now, as the X server has it; false off X.
bool clientPlace(SDL_Window* window, int& x, int& y);

}  // namespace zevo::backend
