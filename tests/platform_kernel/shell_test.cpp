// ShellExecuteA's "open": the address reaches the opener as its one argument, through
// no shell; other verbs and a missing opener fail as on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/shell/shell.h"

namespace {

intptr_t code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }

class ShellOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() / ("zevo-shell-" + std::to_string(random()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    unsetenv("ZEVO_BROWSER");
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(ShellOpen, TheAddressIsTheOpenersOneArgumentAsItIs) {
  // touch makes a file of exactly the name it is given: a shell would have split this
  // one, run its command and expanded its variable.
  setenv("ZEVO_BROWSER", "touch", 1);
  const std::filesystem::path target = folder_ / "a b;touch c'\"$(touch d)$HOME`touch e`";
  EXPECT_GT(code(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, 1)), 32);
  for (int k = 0; k < 200 && !std::filesystem::exists(target); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(target));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "nothing else ran";
}

TEST_F(ShellOpen, OtherVerbsParametersAndMissingOpenersFail) {
  setenv("ZEVO_BROWSER", "touch", 1);
  const std::string target = (folder_ / "x").string();
  EXPECT_EQ(code(ShellExecuteA(nullptr, "print", target.c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
  EXPECT_EQ(code(ShellExecuteA(nullptr, "open", target.c_str(), "-a", nullptr, 1)), SE_ERR_NOASSOC);
  EXPECT_EQ(code(ShellExecuteA(nullptr, "open", "", nullptr, nullptr, 1)), SE_ERR_NOASSOC);
  setenv("ZEVO_BROWSER", "/nonexistent/opener", 1);
  EXPECT_EQ(code(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, 1)), SE_ERR_FNF);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
