// zvo pack --image FILE.zvo -o OUT: a self-contained picture. OUT is the launcher program
// with an appended resource archive holding the viewer ("EXE" 101, SZDD-compressed), the
// image file ("ZEVO" 102, as it is) and the flags ("FLAGS" 103, 36 bytes of text); with
// --target html it is one web page that holds the picture and a viewer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/atomic_file.h"
#include "picture/photo_file.h"
#include "platform/win32.h"
#include "tools/zvo/cli.h"
#include "tools/zvo/image_file_input.h"
#include "tools/zvo/pack/launcher_pack.h"
#include "tools/zvo/pack/page_pack.h"
#include "tools/zvo/pack/page_pack_photo.h"
#include "tools/zvo/pack/page_pack_tour.h"
#include "tools/zvo/pack/tour_pack.h"
#include "tools/zvo/photo_arguments.h"
#include "tools/zvo/tour_report.h"
#include "tour/tour_reader.h"

namespace zvo {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
// This build makes Windows programs (from the launcher and viewer beside zvo.exe) and
// pages, no Linux programs.
constexpr bool kOnWindows = true;
// Goes into the usage line, so that each build's help offers just the program targets it can make.
constexpr const char* kProgramTargets = "windows";
constexpr const char* kTargetKinds =
    "windows (default), or html: one web page that shows the picture in\n"
    "                  a browser, offline, from the file (Linux programs are packed by the\n"
    "                  Linux zvo)\n";
// Completes the default program names in the usage text; the searches in runPack spell their file
// names out.
constexpr const char* kProgramSuffix = ".exe";
#else
constexpr bool kOnWindows = false;
constexpr const char* kProgramTargets = "linux|windows";
constexpr const char* kTargetKinds =
    "linux (default), or windows: a Windows program made from the\n"
    "                  Windows launcher zevomail.exe and viewer zevo.exe (defaults: those of\n"
    "                  the build tree's windows build, when it has them), or html: one web\n"
    "                  page that shows the picture in a browser, offline, from the file\n";
constexpr const char* kProgramSuffix = "";
#endif
const std::string kUsage =
    "usage: zvo pack --image FILE.zvo|PHOTO|TOUR.json [--target " + std::string(kProgramTargets) +
    "] [--viewer PATH] [--launcher PATH]\n"
    "                [--auto-turn] [--store] [PHOTO OPTIONS] [--force] -o OUT\n"
    "       zvo pack --target html --image FILE.zvo|PHOTO|TOUR.json [--auto-turn] [--title TEXT]\n"
    "                [PHOTO OPTIONS] [--force] -o OUT.html\n"
    "Writes OUT, one program that carries the viewer and the picture (or a tour and all its\n"
    "scenes): started, it unpacks them to temporary files, shows the picture and removes\n"
    "them when the viewer is closed.\n"
    "  --image FILE    the picture: a .zvo file (it is checked first); a JPEG or PNG\n"
    "                  photograph, opened as the viewer opens it (a program carries the\n"
    "                  .zvo file zvo make would make of it); or a tour file (a page holds\n"
    "                  every scene, its hot spots and links)\n"
    "  --target KIND   " + kTargetKinds +
    "  --title TEXT    the page's title (html; default: the picture's file name)\n"
    "  --viewer PATH   the viewer to carry (default: zevo" + kProgramSuffix + " beside zvo" + kProgramSuffix + ")\n"
    "  --launcher PATH the launcher program to start from (default: zevomail" + kProgramSuffix + " beside zvo" +
    kProgramSuffix + ")\n"
    "  --auto-turn     the view starts turning by itself\n"
    "  --store         carry the viewer uncompressed\n"
    "  --force         replace OUT if it exists\n"
    "  -o OUT          the program to write\n"
    "Photo options, as zvo make takes them for a photograph (--kind and --fov as the viewer):\n" +
    photoOptionsUsage();

// An empty file reads successfully and gives no bytes, so callers that need content must test for
// that themselves.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The folder of the running zvo, from the platform's module file name.
fs::path toolFolder() {
  char name[4096];
  const DWORD length = GetModuleFileNameA(nullptr, name, sizeof name);
  // A returned length equal to the buffer size means the path was cut off. A cut path would point
  // at a wrong folder, so the result is empty, as on failure, and callers must test for it.
  if (length == 0 || length >= sizeof name) return {};
  return fs::path(std::string(name, length)).parent_path();
}

// Where zvo looked for a program it carries by default, and what it found there.
struct ProgramSearch {
  // Filled by searchFor and read twice: found supplies the default path, while the other fields
  // serve reportMissing when found is empty.
  std::string program;      // "zevomail"
  std::string found;        // empty when no place holds it
  std::vector<fs::path> places;
  std::string howToBuild;   // what makes the program, for the line that says it is missing
};

ProgramSearch searchFor(const std::string& program, const std::vector<fs::path>& places, std::string howToBuild) {
  ProgramSearch search{program, {}, {}, std::move(howToBuild)};
  std::error_code error;
  for (const fs::path& place : places) {
    // Places are recorded even after a hit, in a form without "..", so that a message can show
    // readable paths. The first place that holds the program wins, so callers list them by
    // preference.
    search.places.push_back(place.lexically_normal());
    // The error argument keeps a folder that is absent or cannot be read from throwing; it counts
    // as not found.
    if (search.found.empty() && fs::is_regular_file(place, error)) search.found = search.places.back().string();
  }
  return search;
}

// The build tree zvo runs from (BUILD/tools/zvo/zvo), or nothing when it is installed.
fs::path buildTreeOf(const fs::path& here) {
  // Two steps up from the folder of zvo: BUILD/tools/zvo leads to BUILD. The cache file that CMake
  // leaves at the root of a build tree tells it from an installation that happens to have the same
  // depth.
  const fs::path tree = here.parent_path().parent_path();
  std::error_code error;
  return fs::is_regular_file(tree / "CMakeCache.txt", error) ? tree : fs::path();
}

// A program installed beside zvo, or, in a build tree, in its own folder of the tree
// (`target` is its CMake target).
ProgramSearch besideTool(const std::string& program, const std::string& buildFolder, const std::string& target) {
  const fs::path here = toolFolder();
  // Without a known folder there is nothing to search, and the empty list of places makes
  // reportMissing say "beside zvo" instead.
  if (here.empty()) return {program, {}, {}, "install it beside zvo"};
  const fs::path tree = buildTreeOf(here);
  // The installed layout comes first, so a program beside zvo is preferred to one in the build
  // tree.
  std::vector<fs::path> places = {here / program};
  if (!tree.empty()) places.push_back(tree / buildFolder / program);
  // The advice follows the situation: a build tree gets the exact command with its own path and
  // target, an installation is told to install the program.
  return searchFor(program, places,
                   tree.empty() ? "install it beside zvo"
                                : "build it with `cmake --build " + tree.string() + " --target " + target + "`");
}

// A program of the Windows build beside this build tree (build/windows/<folder>/<program>).
ProgramSearch ofWindowsBuild(const std::string& program, const std::string& buildFolder) {
  const fs::path here = toolFolder();
  const std::string build =
      "build the Windows programs with `scripts/windows/setup`, `cmake --preset windows` and "
      "`cmake --build --preset windows`";
  if (here.empty()) return {program, {}, {}, build};
  // Tries the folder of zvo, then two depths of build tree. From build/linux/tools/zvo three steps
  // up reach build, giving build/windows/viewer/zevo.exe; where the tree is build itself, zvo runs
  // from build/tools/zvo and two steps up suffice.
  return searchFor(program,
                   {here / program, here / ".." / ".." / ".." / "windows" / buildFolder / program,
                    here / ".." / ".." / "windows" / buildFolder / program},
                   build);
}

// The line for a program that none of the places holds: which, where and what to do.
int reportMissing(const ProgramSearch& search, const std::string& what, const std::string& option) {
  std::string places;
  // Joins the places with commas; the separator is left out while the text is still empty.
  for (const fs::path& place : search.places) places += (places.empty() ? "" : ", ") + place.string();
  return reportFailure(search.program, "the " + what + " to carry was not found (looked for " +
                                           (places.empty() ? std::string("it beside zvo") : places) + "); " +
                                           search.howToBuild + ", or name one with " + option + " PATH");
}

// The output may be written and the picture is one the viewer can open; false after
// the failure was reported.
bool checkedImage(const std::string& imagePath, const std::string& output, const zevo::AtomicWriteOptions& writing,
                  LoadedImageFile& image, int& status) {
  std::error_code error;
  std::string reason;
  // The output is checked first, so that an existing file without --force or an unusable path is
  // reported before the picture is loaded. The branches form one chain: a later test runs only
  // when those before it found nothing wrong.
  if (const zevo::HResult usable = zevo::checkOutput(output, writing); usable < 0) {
    status = reportFailure(output, zevo::atomicWriteFailure(usable));
  } else if (!fs::is_regular_file(imagePath, error)) {
    // A path that is missing or is a folder gets its own line, apart from a file that is there but
    // is not a picture.
    status = reportFailure(imagePath, "the picture cannot be opened");
  } else if (const zevo::HResult checked = loadImageFile(imagePath, image, reason); checked < 0) {
    status = reportFailure(imagePath, "not a valid .zvo picture: " + reason, checked);
  } else {
    return true;
  }
  return false;
}

// For a program: the tour at `path` and its scenes, read as the viewer reads them;
// false after the failure was reported (nothing is written).
bool checkedTour(const std::string& path, const std::string& output, const zevo::AtomicWriteOptions& writing,
                 pack::CarriedTour& tour, int& status) {
  std::string reason;
  std::vector<std::string> warnings;
  if (const zevo::HResult usable = zevo::checkOutput(output, writing); usable < 0) {
    status = reportFailure(output, zevo::atomicWriteFailure(usable));
    return false;
  }
  const bool read = pack::carryTour(path, tour, reason, warnings);
  // Warnings are printed whether or not the tour was read, as they may help to explain a refusal.
  for (const std::string& line : warnings) std::fprintf(stderr, "%s\n", line.c_str());
  if (read) return true;
  // The reader's line names the tour file first, as zvo tour check reports it.
  const size_t colon = reason.find(": ");
  // "a.json: no scenes" is reported with a.json as the subject and "no scenes" as the reason. A
  // message without ": " is reported whole, against the path that was given.
  status = colon == std::string::npos ? reportFailure(path, reason)
                                      : reportFailure(reason.substr(0, colon), reason.substr(colon + 2));
  return false;
}

// For a program: the photo `bytes` made into the image file zvo make would make of it
// with the same options; false after the failure was reported (nothing is written).
bool convertedPhoto(const Arguments& arguments, const std::string& path, const std::vector<uint8_t>& bytes,
                    const std::string& output, const zevo::AtomicWriteOptions& writing, std::vector<uint8_t>& file,
                    int& status) {
  zevo::PhotoOptions opening;
  // The options come before the output check here, so a usage error is reported ahead of an
  // unusable output path.
  if (!readPhotoArguments(arguments, opening, status)) return false;
  if (const zevo::HResult usable = zevo::checkOutput(output, writing); usable < 0) {
    status = reportFailure(output, zevo::atomicWriteFailure(usable));
    return false;
  }
  std::string error;
  zevo::PhotoKind kind{};
  if (!zevo::convertPhotoFile(bytes, opening, zevo::photoFileSettings(), file, error, {}, &kind)) {
    status = reportFailure(path, error);
    return false;
  }
  // The kind may have been guessed by the conversion, so this can be tested only afterwards. The
  // converted bytes are already in file, and the false result tells the caller not to use them.
  if (opening.fov && kind == zevo::PhotoKind::Equirect) {
    status = arguments.usageError(fovOfPanoramaLine(path));
    return false;
  }
  return true;
}

// Makes the page from whichever of three inputs it finds, a tour, a photograph or an image file,
// then writes it in one place at the end. Each route checks the output path before its costly part
// and sets pictureBytes for the closing line.
int packPage(const Arguments& arguments, const std::string& imagePath, const std::string& output, bool force) {
  // A page carries neither a launcher nor a native viewer, so options about them are refused
  // rather than ignored.
  for (const char* option : {"--viewer", "--launcher", "--store"})
    if (arguments.has(option)) return arguments.usageError(std::string(option) + " does not apply to --target html");
  const zevo::AtomicWriteOptions writing{force, false};
  pack::PageOptions options;
  // The stem is the file name without folder and last extension: pictures/holiday.zvo gives the
  // title holiday.
  options.title = arguments.valueOr("--title", fs::path(imagePath).stem().string());
  options.autoTurn = arguments.has("--auto-turn");
  std::string page, reason;
  std::vector<uint8_t> photo;
  uint64_t pictureBytes = 0;
  // A failed read does not end the function here. It skips the tour and photograph routes and
  // lands in the last one, where checkedImage reports the file.
  const bool read = readFile(imagePath, photo);
  // A file that cannot be read is told as such below, options or not.
  if (hasPhotoOptions(arguments) && read && !pack::isPhoto(photo)) return arguments.usageError(kPhotoOptionsNeedAPhoto);
  if (read && zevo::looksLikeTour(photo.data(), photo.size())) {
    if (const zevo::HResult usable = zevo::checkOutput(output, writing); usable < 0)
      return reportFailure(output, zevo::atomicWriteFailure(usable));
    std::vector<std::string> warnings;
    const bool packed = pack::packTourPage(imagePath, options, page, reason, warnings, pictureBytes);
    // Printed before the result is looked at, so warnings appear for a refused tour as well.
    for (const std::string& warning : warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    if (!packed) {
      // The reason is printed as a complete line of its own, without reportFailure putting a
      // subject in front.
      std::fprintf(stderr, "%s\n", reason.c_str());
      return kExitFailure;
    }
  } else if (read && pack::isPhoto(photo)) {
    zevo::PhotoOptions opening;
    int status = kExitOk;
    if (!readPhotoArguments(arguments, opening, status)) return status;
    if (const zevo::HResult usable = zevo::checkOutput(output, writing); usable < 0)
      return reportFailure(output, zevo::atomicWriteFailure(usable));
    zevo::PhotoKind kind{};
    if (!pack::packPhotoPage(photo, opening, options, page, kind, reason)) return reportFailure(imagePath, reason);
    // Needs the kind that packPhotoPage has just settled; the page exists only in memory so far,
    // so refusing it leaves no file.
    if (opening.fov && kind == zevo::PhotoKind::Equirect)
      return arguments.usageError(fovOfPanoramaLine(imagePath));
    pictureBytes = photo.size();
  } else {
    LoadedImageFile image;
    int status = kExitFailure;
    if (!checkedImage(imagePath, output, writing, image, status)) return status;
    if (!pack::packPage(image, options, page, reason)) return reportFailure(imagePath, reason);
    // For an image file the count covers the payload alone, whereas a photograph counts with its
    // whole file.
    pictureBytes = image.payloadBytes();
  }
  if (const zevo::HResult written =
          zevo::writeFileAtomically(output, std::vector<uint8_t>(page.begin(), page.end()), writing);
      written < 0)
    return reportFailure(output, zevo::atomicWriteFailure(written));
  // The cast makes the argument match %llu on platforms where uint64_t is a different type.
  std::printf("%s: %zu bytes (picture %llu)\n", output.c_str(), page.size(),
              static_cast<unsigned long long>(pictureBytes));
  return kExitOk;
}

// Makes the program in stages: settle the target, find the viewer and launcher, check or convert
// the picture, read the two programs, then pack and write. The output file is touched last, so a
// failure in an earlier stage leaves no partial result.
int runPack(const std::vector<std::string>& args) {
  Arguments arguments(kUsage);
  arguments.option("--image").option("--target").option("--viewer").option("--launcher").option("--title").option("-o");
  arguments.flag("--auto-turn").flag("--store").flag("--force");
  declarePhotoOptions(arguments);
  if (!arguments.parse(args)) return arguments.exitStatus();
  if (!arguments.positional().empty()) return arguments.usageError("pack takes no positional arguments");
  if (!arguments.has("--image")) return arguments.usageError("pack needs --image FILE.zvo");
  if (!arguments.has("-o")) return arguments.usageError("pack needs -o OUT");
  const std::string imagePath = *arguments.value("--image");
  const std::string output = *arguments.value("-o");
  const bool force = arguments.has("--force");
  // The default target is the system this zvo was built for.
  const std::string target = arguments.valueOr("--target", kOnWindows ? "windows" : "linux");
  // Pages branch off before the searches below, so they can be made where no viewer or launcher is
  // installed.
  if (target == "html") return packPage(arguments, imagePath, output, force);
  if (kOnWindows && target == "linux")
    return arguments.usageError("--target linux: this zvo makes Windows programs; pack Linux ones with the Linux zvo");
  // After this line the target is one of two, so the windows flag below fully describes it; in a
  // Windows build the line above leaves it true.
  if (target != "linux" && target != "windows") return arguments.usageError("--target is linux, windows or html");
  if (arguments.has("--title")) return arguments.usageError("--title applies to --target html only");
  const bool windows = target == "windows";
  // A Windows build looks beside itself, and another build does so for Linux programs but turns to
  // a neighbouring Windows build for Windows ones. The launcher is searched for by the same rule.
  const ProgramSearch viewerSearch = kOnWindows ? besideTool("zevo.exe", "viewer", "zevo")
                                     : windows  ? ofWindowsBuild("zevo.exe", "viewer")
                                                : besideTool("zevo", "viewer", "zevo");
  const ProgramSearch launcherSearch = kOnWindows ? besideTool("zevomail.exe", "launcher", "zevomail")
                                       : windows  ? ofWindowsBuild("zevomail.exe", "launcher")
                                                  : besideTool("zevomail", "launcher", "zevomail");
  // A failed search matters only when its result would be used: a path given by option makes the
  // default irrelevant. This comes ahead of the picture, which may take long to convert.
  if (!arguments.has("--viewer") && viewerSearch.found.empty()) return reportMissing(viewerSearch, "viewer", "--viewer");
  if (!arguments.has("--launcher") && launcherSearch.found.empty())
    return reportMissing(launcherSearch, "launcher", "--launcher");
  const std::string viewerPath = arguments.valueOr("--viewer", viewerSearch.found);
  const std::string launcherPath = arguments.valueOr("--launcher", launcherSearch.found);

  // The second setting is true for a program and false for a page; checks and the final write
  // share this one object, so they judge the output by the same rules.
  const zevo::AtomicWriteOptions writing{force, true};
  LoadedImageFile image;
  pack::CarriedTour tour;
  int status = kExitFailure;
  std::vector<uint8_t> photo;
  // An unreadable file passes by the next two tests, is not recognised as a tour either, and is
  // finally reported by checkedImage.
  const bool read = readFile(imagePath, photo);
  if (read && pack::isPhoto(photo)) {
    // The converted file goes into image.bytes, the member that loading a .zvo file fills, so the
    // packing below need not know where the picture came from.
    if (!convertedPhoto(arguments, imagePath, photo, output, writing, image.bytes, status)) return status;
  } else if (read && hasPhotoOptions(arguments)) {
    return arguments.usageError(kPhotoOptionsNeedAPhoto);
  } else if (isTourFile(imagePath) ? !checkedTour(imagePath, output, writing, tour, status)
                                   : !checkedImage(imagePath, output, writing, image, status)) {
    // The helper that returned false has already printed the reason and set the status. For a tour
    // that passes, image.bytes stays empty and the tour's own members carry the content.
    return status;
  }
  std::string reason;

  std::vector<uint8_t> viewer;
  if (!readFile(viewerPath, viewer)) return reportFailure(viewerPath, "the viewer cannot be read");
  // readFile accepts an empty file, so this has to be caught here or the result would carry a
  // viewer that cannot run.
  if (viewer.empty()) return reportFailure(viewerPath, "the viewer is an empty file");
  std::vector<uint8_t> launcher;
  if (!readFile(launcherPath, launcher)) return reportFailure(launcherPath, "the launcher cannot be read");
  if (launcher.empty()) return reportFailure(launcherPath, "the launcher is an empty file");
  // The limit is 4294967280 bytes, 16 short of 4 GiB, so the sizes fit in 32 bits with a little
  // room. If both files exceed it, the viewer is the one named.
  if (viewer.size() > 0xFFFFFFF0u || image.bytes.size() > 0xFFFFFFF0u)
    return reportFailure(viewer.size() > 0xFFFFFFF0u ? viewerPath : imagePath, "is too large to carry (4 GiB)");

  // The values must follow the member order of CarriedFiles. The buffers are moved to avoid a
  // second copy of large files, so launcher, viewer, image.bytes and the tour's contents must not
  // be used after this.
  pack::CarriedFiles files{std::move(launcher),    std::move(viewer),       std::move(image.bytes),
                          std::move(tour.tour),     std::move(tour.scenes),  arguments.has("--store"),
                          arguments.has("--auto-turn")};
  pack::PackedProgram packed;
  if (windows) {
    // This packer can refuse its input, and the reason is reported against the launcher's path.
    if (!pack::packForWindows(files, packed, reason)) return reportFailure(launcherPath, reason);
  } else {
#if !defined(_WIN32)  // the Windows build refused --target linux above
    // Takes over the files, so they are gone afterwards; sizes for the closing line come from
    // packed.
    packed = pack::packForLinux(std::move(files));
#endif
  }
  if (const zevo::HResult written = zevo::writeFileAtomically(output, packed.bytes, writing); written < 0)
    return reportFailure(output, zevo::atomicWriteFailure(written));
  // The viewer is shown with its own size and the size it takes in the program, so the effect of
  // compression, or of --store, can be seen.
  std::printf("%s: %zu bytes (launcher %zu, viewer %zu -> %zu, picture %zu)\n", output.c_str(), packed.bytes.size(),
              packed.launcherSize, packed.viewerSize, packed.carriedViewerSize, packed.pictureSize);
  return kExitOk;
}

}  // namespace

ZVO_VERB("pack", "make one self-contained program of the viewer and a picture", runPack);

}  // namespace zvo
