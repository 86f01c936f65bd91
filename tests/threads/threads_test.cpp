// The system's threads against each other, meant to run under ThreadSanitizer (label
// "threads", scripts/tsan): the decoder's worker against start and stop at any moment
// while the stream grows, and the viewer's window, decoder and motion threads rendering,
// painting and resizing at once, and shut down in the middle of it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "imagefile/image_decoder.h"
#include "imagefile/progress_codes.h"
#include "tests/imagefile/decode_fixtures.h"
#include "tests/support/viewer_session.h"

namespace zevo {
namespace {

using testing::GrowingStream;
using testing::RecordingObserver;

std::vector<uint8_t> smallFile(bool progressive) {
  testing::PictureOptions options;
  options.width = 128;
  options.progressive = progressive;
  return testing::pictureFile(options);
}

// Feeds a stream from its own thread in pieces, as a download does.
class Feeder {
 public:
  Feeder(GrowingStream& stream, const std::vector<uint8_t>& bytes, size_t chunk)
      : thread_([&stream, &bytes, chunk, this] {
          for (size_t at = 0; at < bytes.size() && !stop_; at += chunk) {
            stream.append(bytes.data() + at, std::min(chunk, bytes.size() - at));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
          }
        }) {}
  ~Feeder() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A load stopped at a moment of the table ends with the last code its observer saw.
TEST(DecoderThreads, StopAtAnyMomentWhileTheStreamGrows) {
  const std::vector<uint8_t> bytes = smallFile(true);
  const int stopAfterMicroseconds[] = {0, 50, 200, 1000, 3000, 8000, 20000, 60000};
  for (int delay : stopAfterMicroseconds) {
    auto* decoder = new ImageDecoder();
    ComHolder<DecoderControl> control(static_cast<DecoderControl*>(decoder));
    GrowingStream stream;
    ComHolder<RecordingObserver> observer(new RecordingObserver());
    Feeder feeder(stream, bytes, 97);
    ASSERT_EQ(control->start(stream.stream.get(), 24, observer.get()), S_OK);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    const HResult result = control->stop();
    EXPECT_TRUE(result == S_OK || result == E_LOAD_ABORTED) << delay << ": " << resultHex(result);
    const std::vector<int32_t> codes = observer->codes();
    ASSERT_FALSE(codes.empty()) << delay;
    EXPECT_EQ(codes.back(), result == S_OK ? S_LOAD_COMPLETE : result) << delay;
  }
}

// Starting again while a load runs stops the old one first; the picture and its lens
// description (which each load's header sets) are read by another thread meanwhile, as
// the renderer and the window do.
TEST(DecoderThreads, RestartWhileLoadingWithAReaderOfThePicture) {
  const std::vector<uint8_t> bytes = smallFile(false);
  auto* decoder = new ImageDecoder();
  ComHolder<DecoderControl> control(static_cast<DecoderControl*>(decoder));
  ComHolder<ImageLoader> loader = queryOrThrow<ImageLoader>(control.get());
  ComHolder<LensModel> lens = queryOrThrow<LensModel>(control.get());
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      ImageInfo info{};
      loader->getImageInfo(&info);
      loader->getMaximumZoom();
      loader->getLogoDelay();
      ViewAngles angles;
      lens->getScale();
      lens->isTwoHemisphere();
      lens->isMirrored();
      lens->getLensOrientation(&angles);
      lens->getDefaultView(&angles);
      std::this_thread::yield();
    }
  });
  std::vector<ComHolder<RecordingObserver>> observers;
  for (int round = 0; round < 12; ++round) {
    GrowingStream stream(bytes);
    observers.emplace_back(new RecordingObserver());
    ASSERT_EQ(control->start(stream.stream.get(), round % 2 == 0 ? 16 : 32, observers.back().get()), S_OK);
    std::this_thread::sleep_for(std::chrono::microseconds(round * 400));
  }
  const HResult last = control->stop();
  done = true;
  reader.join();
  for (size_t i = 0; i + 1 < observers.size(); ++i) {
    const std::vector<int32_t> codes = observers[i]->codes();
    ASSERT_FALSE(codes.empty()) << i;
    EXPECT_TRUE(codes.back() == S_LOAD_COMPLETE || codes.back() == E_LOAD_ABORTED) << i << ": " << resultHex(codes.back());
  }
  EXPECT_TRUE(last == S_OK || last == E_LOAD_ABORTED) << resultHex(last);
}

class ViewerThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(testing::prepareViewer()); }
};

// The decoder renders from its progress reports, the motion thread turns the view
// (automatic turning), and the window's thread paints and rebuilds the surface on every
// resize, all at once; then the window closes while the picture is still arriving.
TEST_F(ViewerThreads, RenderPaintAndResizeAtOnceThenCloseDuringTheLoad) {
  testing::PictureOptions options;
  options.width = 256;
  const std::vector<uint8_t> bytes = testing::pictureFile(options);
  testing::GrowingFile file("threads-arriving.zvo", bytes, bytes.size() / 5, bytes.size() / 40, 15,
                            bytes.size() * 19 / 20);
  testing::ViewerSession viewer(testing::viewerLine(file.path(), "-s"));
  ASSERT_NE(viewer.app(), nullptr);
  ASSERT_TRUE(testing::pumpUntil([&] { return viewer.renders() > 0; }, 10000));
  const SIZE sizes[] = {{320, 240}, {200, 180}, {640, 480}, {401, 333}, {175, 175}};
  std::atomic<bool> done{false};
  // A fourth thread that reads the view as the motion thread changes it.
  std::thread watcher([&] {
    while (!done) {
      ViewAngles v;
      viewer.app()->getView(&v);
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 15; ++round) {
    const SIZE s = sizes[round % 5];
    headless::resize(viewer.window(), s.cx, s.cy);
    testing::pumpFor(30);
  }
  done = true;
  watcher.join();
  EXPECT_FALSE(viewer.has(S_LOAD_COMPLETE));
  NavigationController* nav = viewer.nav();
  nav->AddRef();
  viewer.close();
  EXPECT_FALSE(nav->motionThreadRunning());
  nav->Release();
}

// The motion thread against shutdown: windows closed at once or a little later, with
// automatic turning running, leave no thread behind.
TEST_F(ViewerThreads, MotionThreadEndsWithTheWindowAtAnyMoment) {
  const std::string path = testing::writeTestFile("threads-small.zvo", smallFile(true));
  const int closeAfterMs[] = {0, 5, 40, 120};
  for (int ms : closeAfterMs) {
    testing::ViewerSession viewer(testing::viewerLine(path, "-s"));
    ASSERT_NE(viewer.app(), nullptr) << ms;
    if (ms > 0) testing::pumpFor(static_cast<DWORD>(ms));
    NavigationController* nav = viewer.nav();
    nav->AddRef();
    viewer.close();
    EXPECT_FALSE(nav->motionThreadRunning()) << ms;
    nav->Release();
  }
}

}  // namespace
}  // namespace zevo
