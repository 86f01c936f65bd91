// The application's navigation: starts in automatic turning when the command line
// carries the switch -s or /s (any token starting with '-' or '/' whose second
// character is 's' or 'S').
#pragma once

#include <string>

#include "viewer/navigation_controller.h"

namespace zevo {

class AutoTurnNavigationController : public NavigationController {
 public:
  // `commandLine` null: the process's command line, read at start.
  explicit AutoTurnNavigationController(const char* commandLine = nullptr);

  LRESULT start(WPARAM wParam, LPARAM lParam) override;

 protected:
  ~AutoTurnNavigationController() override = default;

 private:
  bool hasCommandLine_ = false;
  std::string commandLine_;
};

}  // namespace zevo
