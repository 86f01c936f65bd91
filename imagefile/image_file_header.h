// The image file header: its in-memory record, the parser, and the helpers the load
// stages share (waiting for bytes, the header checksum).
//
// File layout (little-endian; offsets from the start of the file):
//   0  header, H bytes (H = the 16-bit field at offset 2)
//   H  palette: paletteCount entries of blue, green, red, reserved
//      section 1 (extraLength1 bytes), section 2 (extraLength2), section 3
//      (extraLength3), all skipped
//      payload to the end: the JPEG stream enciphered in 8-byte blocks
//
// Header layout:
//    0  u16  magic 0x6273 ("sb")        2  i16  H, including these 8 bytes
//    4  u32  checksum of bytes 8..H-1 (16-bit value, upper half zero)
//    8  i8   version (must be 6)        9  u8   feature flag A (must be 0)
//   10  i16  lensAngle                 12  u8   feature flag B (must be 0)
//   13  i8   reservedByte              14  2 bytes not interpreted
//   16  i32  lensScale (pixels / 90 degrees, as an integer)
//   20  i32  paletteCount              24  i32  extraLength1
//   28  4 bytes not interpreted        32  i32  payloadLength
//   36  4 bytes not interpreted        40  u8   twoHemispheres (nonzero = true)
//   41  u8   mirrored                  42  1 byte not interpreted
//   43  i8   logoDelay (seconds, 0 = 15)
//   44  128, 172 64, 236 128, 364 8 bytes skipped
//  372  4 bytes not interpreted       376  i32  extraLength2
//  380  i32  first addend of extraLength3, 384 i32 second addend
//  388  f32  lensOrientation pan, tilt, roll (degrees)
//  400  f32  defaultView pan, tilt, roll (degrees), 412 f32 defaultView zoom
//  416  i32  third addend, 420 i32 fourth addend of extraLength3
//  424  4 bytes not interpreted       428  f32  maximumZoom (0 = no limit)
//  432  f32  minimumZoom (0 = no limit)
//  436  H - 436 bytes not interpreted, covered by the checksum
// A header shorter than 436 bytes ends early; the fields it lacks keep their defaults.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/geometry.h"
#include "foundation/stream.h"
#include "imagefile/data_wait.h"

namespace zevo {

inline constexpr uint16_t kImageFileMagic = 0x6273;
inline constexpr int32_t kImageFileVersion = 6;
inline constexpr int32_t kTypicalHeaderLength = 460;

struct ImageFileHeader {
  int32_t version = kImageFileVersion;
  int32_t reservedByte = 0;
  int32_t paletteCount = 0;
  int32_t payloadLength = 0;
  int32_t extraLength1 = 0;
  int32_t extraLength2 = 0;
  int32_t extraLength3 = 0;
  bool twoHemispheres = true;
  bool mirrored = false;
  float lensScale = 0.0f;
  ViewAngles lensOrientation{};  // radians; zoom stays 1 (the file has none)
  ViewAngles defaultView{};      // radians and a zoom factor
  float minimumZoom = 0.0f;
  float maximumZoom = 0.0f;
  float lensAngle = 180.0f;
  int32_t logoDelay = 15;

  // Parses the header at the stream's position (the start of the file) and leaves
  // the stream at offset H. Waits (10 ms polling, asking the observer first) until
  // the bytes are there. E_POINTER for a null argument (not reported); otherwise the
  // outcome is reported once to observer->reportProgress (S_LOAD_COMPLETE on
  // success) and returned: E_LOAD_ABORTED, E_FILE_FAILURE, E_FAIL (magic, version,
  // H below 8, a negative section length), E_BAD_CHECKSUM, E_UNSUPPORTED_FILE,
  // E_OUTOFMEMORY or a CComError's code. A failed parse leaves the record partly
  // filled.
  HResult readFrom(ByteStream* stream, LoadObserver* observer);

  // The picture's lens kind: two hemispheres, else mirrored, else one hemisphere.
  LensKind lensKind() const {
    if (twoHemispheres) return LensKind::TwoHemispheres;
    return mirrored ? LensKind::MirroredHemisphere : LensKind::Hemisphere;
  }
};

// The header checksum of bytes 8..H-1: nine shift steps per byte (the ninth always
// sees a zero bit), polynomial 0xA001. checksum("abc") = 0x3F60.
uint16_t headerChecksum(const uint8_t* body, size_t length);


}  // namespace zevo
