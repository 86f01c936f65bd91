// The hostile-file table: for each kind of damage, what `zvo info`, `zvo decode`,
// `zvo render` and the viewer do with the file. Every tool must end with its one-line
// message (or succeed), never crash, never wait without end and never write out of
// bounds (the table runs under the address sanitizer too). Only the viewer waits for a
// file that ends early, since it may still be growing; it prints nothing meanwhile.
//
// Set ZEVO_HOSTILE_TABLE=1 to print each row as a Markdown table line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/result_codes.h"
#include "tests/hostile/hostile_files.h"
#include "tests/hostile/tool_runs.h"

namespace zevo {
namespace {

using namespace testing;

struct Hostile {
  const char* name;
  std::function<Bytes()> bytes;
  const char* info;
  const char* decode;  // the same at every depth unless decode8 says otherwise
  const char* render;
  const char* viewer;
  const char* decode8 = nullptr;
};

constexpr const char* kFail = "0x80004005";
constexpr const char* kChecksum = "0x80000081";
constexpr const char* kUnsupported = "0x80000084";
constexpr const char* kUnexpected = "0x8000FFFF";
constexpr const char* kRead = "0x80000080";
constexpr const char* kEarly = "ends early";
constexpr const char* kTooLarge = "0x80000085";

const Hostile kTable[] = {
#include "tests/hostile/hostile_table.inc"
};

using HostileFile = ToolTest<Hostile>;

TEST_P(HostileFile, EachToolEndsWithItsOneLineOrShowsThePicture) {
  const Hostile& c = GetParam();
  const std::string path = (folder_ / "hostile.zvo").string();
  {
    const Bytes bytes = c.bytes();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const std::string png = (folder_ / "out.png").string();
  const VerbRun info = runVerb("info", {path});
  std::vector<std::string> decodes;
  for (const char* depth : {"8", "16", "24", "32"})
    decodes.push_back(verbOutcome(runVerb("decode", {path, "--depth", depth, "--wait", "50"}), path));
  const VerbRun render = runVerb("render", {path, "-o", png, "--size", "64x48"});
  const std::string viewer = viewerOutcome(path);

  EXPECT_EQ(verbOutcome(info, path), c.info) << c.name;
  for (size_t i = 0; i < decodes.size(); ++i)
    EXPECT_EQ(decodes[i], i == 0 && c.decode8 ? c.decode8 : c.decode) << c.name << " at depth " << (8 + 8 * i);
  EXPECT_EQ(verbOutcome(render, path), c.render) << c.name;
  EXPECT_EQ(viewer, c.viewer) << c.name;
  if (render.status != 0) {
    EXPECT_FALSE(std::filesystem::exists(png)) << c.name << ": a failed render left its output";
  }

  if (std::getenv("ZEVO_HOSTILE_TABLE") != nullptr) {
    const VerbRun decode24 = runVerb("decode", {path, "--wait", "50"});
    std::printf("| %s | %s | %s%s | %s | %s | %s |\n", c.name, verbOutcome(info, path).c_str(),
                decodes[2].c_str(), decodes[0] != decodes[2] ? (" (8 bits: " + decodes[0] + ")").c_str() : "",
                verbOutcome(render, path).c_str(), viewer.c_str(),
                decode24.status != 0 ? messageOf(decode24).c_str() : (info.status != 0 ? messageOf(info).c_str() : ""));
  }
}

// A picture whose JPEG header claims 65500 x 10900 costs each tool no more memory than
// the largest picture the viewer shows: the header alone refuses it. The bomb goes
// first, so that memory the valid picture left to the allocator cannot hide its cost.
using PictureBomb = ToolTest<const char*>;

TEST_P(PictureBomb, CostsNoMoreThanTwiceTheLargestValidPicture) {
  const std::string tool = GetParam();
  const std::string bomb = (folder_ / "bomb.zvo").string(), largest = (folder_ / "largest.zvo").string();
  const std::string png = (folder_ / "out.png").string();
  auto save = [](const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  };
  save(bomb, withJpeg(claimedSizeJpeg(65500, 10900)));
  save(largest, withJpeg(encodeJpeg(picturePixels(kLargestPictureWidth, kLargestPictureHeight).data(),
                                    kLargestPictureWidth, kLargestPictureHeight, kLargestPictureWidth * 3, 3, 80, true),
                         kLargestPictureWidth, kLargestPictureHeight, true));
  auto run = [&](const std::string& path) {
    // The largest picture takes seconds to load under the sanitizers on a busy machine.
    if (tool == "viewer") return viewerOutcome(path, 60000);
    const VerbRun r = tool == "decode" ? runVerb("decode", {path})
                                       : runVerb("render", {path, "-o", png, "--size", "64x48", "--force"});
    return verbOutcome(r, path);
  };
  std::string bombOutcome, largestOutcome;
  const size_t bombKb = peakGrowthKb([&] { bombOutcome = run(bomb); });
  const size_t largestKb = peakGrowthKb([&] { largestOutcome = run(largest); });
  EXPECT_EQ(bombOutcome, kTooLarge);
  EXPECT_EQ(largestOutcome, tool == "viewer" ? "shows" : "ok");
  if (std::getenv("ZEVO_HOSTILE_TABLE") != nullptr)
    std::printf("| %s | bomb %zu kB | largest picture %zu kB |\n", tool.c_str(), bombKb, largestKb);
  EXPECT_LE(bombKb, 2 * largestKb) << tool << ": the bomb's peak grew " << bombKb << " kB, the largest picture's "
                                   << largestKb << " kB";
}

INSTANTIATE_TEST_SUITE_P(EachTool, PictureBomb, ::testing::Values("decode", "render", "viewer"));

// A sound file at a path longer than the system's 260 bytes: every tool says that the
// path is too long, not that the file is damaged.
using LongPath = ToolTest<const char*>;

TEST_P(LongPath, SaysThePathIsTooLong) {
  const std::string tool = GetParam();
  std::filesystem::path folder = folder_;
  for (char part : {'a', 'b'}) folder /= std::string(200, part);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "sound.zvo").string();
  ASSERT_GT(path.size(), 420u);
  {
    const Bytes bytes = hostileFile();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  std::string err;
  if (tool == "viewer") {
    ::testing::internal::CaptureStderr();
    {
      ViewerSession viewer(viewerLine(path));
      if (viewer.app() != nullptr) pumpUntil([&] { return viewer.app()->failureReported(); }, 1000);
    }
    err = ::testing::internal::GetCapturedStderr();
  } else {
    const std::string png = (folder_ / "out.png").string();
    const std::vector<std::string> args = tool == "render" ? std::vector<std::string>{path, "-o", png}
                                                           : std::vector<std::string>{path};
    const VerbRun r = runVerb(tool, args);
    EXPECT_EQ(r.status, 1);
    err = r.err;
  }
  EXPECT_EQ(err.rfind(path + ": the path is too long", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

INSTANTIATE_TEST_SUITE_P(EachTool, LongPath, ::testing::Values("info", "decode", "render", "viewer"));

std::string caseName(const ::testing::TestParamInfo<Hostile>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != 0; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, ::testing::ValuesIn(kTable), caseName);

}  // namespace
}  // namespace zevo
