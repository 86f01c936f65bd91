/*
 * Puts together the help text as one string: the synopsis, what FILE may be, the switches, the
 * mouse and the keys. The synopsis and the meaning of --fov come from constants, the synopsis
 * being the same one that ends the refusals of checkPhotoOptions. The rest is written out by hand,
 * so a switch, key or default that changes in the code has to be changed here as well.
 */
#include "viewer/usage_text.h"

#include "picture/photo_opening.h"

namespace zevo {

// Nothing ties the numbers in the text to the code: the 1024 beside --smooth repeats
// SmoothRest::kWidePicture, and a new limit there would leave the old one here.
std::string helpText() {
  // The chain starts from a std::string because + cannot join two plain literals; neighbouring
  // literals without a + are joined by the compiler. kFovMeaning goes in as it is after 14
  // columns, so a line break inside it would need its own indent.
  return std::string(kUsageSynopsis) +
         "\n"
         "Shows the immersive photograph FILE in a window: a .zvo file, or a JPEG or PNG photo\n"
         "(equirectangular, also cropped, with its panorama metadata; a dual-fisheye pair; a\n"
         "fisheye), converted in memory; or a tour file (JSON: scenes of such pictures\n"
         "linked by hot spots), which opens at its first scene.\n"
         "\n"
         "  -s, /s      turn the view automatically until the first input\n"
         "  -f, /f      start in full screen\n"
         "  --smooth, --no-smooth\n"
         "              draw the view smoothly once it rests, or never (by default in\n"
         "              full screen and for pictures wider than 1024)\n"
         "  --first-scan show a progressive picture's first scan at once, a coarse\n"
         "              sight of the whole picture before the rest is decoded\n"
         "  --kind KIND the photo is equirect, dual-fisheye or fisheye (default: guessed)\n"
         "  --fov D     " + kFovMeaning + "\n" +
         "  --help      show this text\n"
         "  --version   show the program's version\n"
         "\n"
         "Mouse:\n"
         "  left button, drag   look around; distance and direction from the centre set\n"
         "                      speed and direction; the centre area zooms in (upper half)\n"
         "                      or out (lower half)\n"
         "  double click        full screen on or off\n"
         "  wheel               zoom in (forward) or out, about the centre\n"
         "  right button        back to the default view\n"
         "  click on a hot spot in a tour: a blue disc goes to its scene, an amber\n"
         "                      diamond opens its note (click its address to open it\n"
         "                      in the browser)\n"
         "  Ctrl+click          print the pointed direction as \"yaw\": ..., \"pitch\": ...\n"
         "Keys:\n"
         "  arrows, 4 6 8 2, J K M I   pan and tilt; 1 3 7 9 diagonally\n"
         "  + or X, - or Z             zoom in, zoom out\n"
         "  space                      back to the default view\n"
         "  F11, Escape                full screen on or off, leave full screen\n"
         "  Q                          smooth drawing at rest on or off\n"
         "  Tab, Shift+Tab, Enter      in a tour: the next or previous hot spot in view,\n"
         "                             follow it\n"
         "  Backspace                  in a tour: back to the scene before\n"
         "  F1                         help, with a button to About; Alt+Space: system\n"
         "                             menu with About\n";
}

}  // namespace zevo
