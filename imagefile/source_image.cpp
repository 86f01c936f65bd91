#include "imagefile/source_image.h"

#include <new>

// The decoder writes picture rows while a render reads them, without a lock, by
// design: a render may show rows that are still arriving. Under ThreadSanitizer that
// one block is declared a known race, so every other race is still reported.
#if defined(__SANITIZE_THREAD__)
#define ZEVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZEVO_THREAD_SANITIZER 1
#endif
#endif
#if defined(ZEVO_THREAD_SANITIZER)
extern "C" void AnnotateBenignRaceSized(const char* file, int line, const volatile void* address, size_t size,
                                        const char* description);
#endif

namespace zevo {

namespace {
// Pixel blocks larger than this are refused as out of memory rather than attempted:
// no picture of the system comes near it, and it keeps every size computation in range.
constexpr uint64_t kMaximumPixelBytes = 1ull << 31;
}  // namespace

SourceImage::~SourceImage() { SourceImage::free(); }

HResult SourceImage::queryChain(const InterfaceId& id, void** out) {
  if (id == LensModel::iid) return handOut(static_cast<LensModel*>(this), out);
  if (id == BitmapAllocator::iid) return handOut(static_cast<BitmapAllocator*>(this), out);
  return Bitmap::queryChain(id, out);
}

uint8_t* SourceImage::pixels() {
  uint8_t* memory = pixelMemory();
  if (memory == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(memory);
  return memory + ((8 - (address & 7)) & 7);
}

uint8_t* SourceImage::blockPixels(const PixelBlock& block) {
  if (block.memory == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(block.memory);
  return block.memory + ((8 - (address & 7)) & 7);
}

ViewAngles* SourceImage::getLensOrientation(ViewAngles* out) {
  const std::lock_guard<std::mutex> hold(viewsMutex_);
  *out = lensOrientation_;
  return out;
}

ViewAngles* SourceImage::getDefaultView(ViewAngles* out) {
  const std::lock_guard<std::mutex> hold(viewsMutex_);
  *out = defaultView_;
  return out;
}

void SourceImage::setLensOrientation(const ViewAngles& angles) {
  const std::lock_guard<std::mutex> hold(viewsMutex_);
  lensOrientation_ = angles;
}

void SourceImage::setDefaultView(const ViewAngles& angles) {
  const std::lock_guard<std::mutex> hold(viewsMutex_);
  defaultView_ = angles;
}

HResult SourceImage::bitmapToLens(Vec3& p) {
  const int32_t half = height() / 2;
  if (isTwoHemisphere()) {
    if (p.y < static_cast<float>(half)) {
      p.z = -1.0f;
    } else {
      p.y -= static_cast<float>(half);
      p.z = 1.0f;
    }
  } else {
    p.z = 1.0f;
  }
  fromBitmap(p.x, p.y);
  return S_OK;
}

HResult SourceImage::lensToBitmap(Vec3& p) {
  const bool two = isTwoHemisphere();
  if (!two && p.z < 0.0f) return E_INVALIDARG;
  toBitmap(p.x, p.y);
  if (two && p.z > 0.0f) p.y += static_cast<float>(height() / 2);  // NOLINT(bugprone-integer-division): the height of two hemispheres is even
  p.z = 0.0f;
  return S_OK;
}

HResult SourceImage::allocate(const ImageInfo* info) {
  // Through the interface, so a subclass's free runs too.
  static_cast<BitmapAllocator*>(this)->free();
  LockGuard guard(lock());
  PixelBlock block;
  const HResult made = makePixelBlock(info, block);
  if (made < 0) return made;
  replacePixels(block);
  return S_OK;
}

HResult SourceImage::makePixelBlock(const ImageInfo* info, PixelBlock& out) {
  if (info == nullptr) return E_POINTER;
  const int64_t width = info->header.biWidth;
  const int64_t height = info->header.biHeight;
  const int64_t bits = info->header.biBitCount;
  const int64_t row = ((bits / 8) * width + 3) & ~int64_t{3};
  if (width < 0 || height < 0 || row < 0 || static_cast<uint64_t>(row * height) > kMaximumPixelBytes)
    return E_OUTOFMEMORY;
  // Eight more bytes, so that the first row can start on a multiple of 8.
  const auto bytes = static_cast<size_t>(row * height + 8);
  LockGuard guard(lock());
  try {
    out.memory = takePixelBlock(bytes);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
#if defined(ZEVO_THREAD_SANITIZER)
  AnnotateBenignRaceSized(__FILE__, __LINE__, out.memory, bytes, "picture rows: decoded while rendered");
#endif
  out.bytes = bytes;
  out.width = static_cast<int32_t>(width);
  out.height = static_cast<int32_t>(height);
  out.bitsPerPixel = static_cast<int32_t>(bits);
  return S_OK;
}

void SourceImage::replacePixels(PixelBlock& block) {
  uint8_t* previous = pixelMemory();
  const size_t previousBytes = blockBytes_;
  setPixels(block.memory);
  blockBytes_ = block.bytes;
  setBitsPerPixel(block.bitsPerPixel);
  setSize(block.width, block.height);
  block = PixelBlock();
  if (previous != nullptr) returnPixelBlock(previous, previousBytes);
}

void SourceImage::releasePixelBlock(PixelBlock& block) {
  if (block.memory == nullptr) return;
  LockGuard guard(lock());
  returnPixelBlock(block.memory, block.bytes);
  block = PixelBlock();
}

uint8_t* SourceImage::takePixelBlock(size_t bytes) { return new uint8_t[bytes]; }

void SourceImage::returnPixelBlock(uint8_t* block, size_t) { delete[] block; }

void SourceImage::free() {
  LockGuard guard(lock());
  if (pixelMemory() != nullptr) {
    uint8_t* block = pixelMemory();
    setPixels(nullptr);
    returnPixelBlock(block, blockBytes_);
    blockBytes_ = 0;
  }
  setBitsPerPixel(0);
  setSize(0, 0);
}

}  // namespace zevo
