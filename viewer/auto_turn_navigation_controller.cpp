/*
 * Sets automatic turning before handing over to the base class's start, so the motion thread
 * created there finds the mode already chosen at its first step.
 */
#include "viewer/auto_turn_navigation_controller.h"

#include "viewer/command_line_scan.h"

namespace zevo {

AutoTurnNavigationController::AutoTurnNavigationController(const char* commandLine)
    : hasCommandLine_(commandLine != nullptr), commandLine_(commandLine != nullptr ? commandLine : "") {}

LRESULT AutoTurnNavigationController::start(WPARAM wParam, LPARAM lParam) {
  const char* line = hasCommandLine_ ? commandLine_.c_str() : GetCommandLineA();
  if (hasAutoTurnSwitch(line)) setMode(AutoTurn);
  return NavigationController::start(wParam, lParam);
}

}  // namespace zevo
