// The decoder's status numbers, reported through LoadObserver::reportProgress in the
// order they occur. Codes come in families of 16: the low four bits carry a sub-step,
// and an observer classifies a code by clearing them (progressFamily).
#pragma once

#include <cstdint>
#include <string>

namespace zevo {

using ProgressCode = int32_t;

// Load stages of the decoder, sent in the order 16, 32, 48, 80, 64, 96.
inline constexpr ProgressCode kProgressHeader = 0x10;    // header stage begins
inline constexpr ProgressCode kProgressPalette = 0x20;   // header applied; palette stage begins
inline constexpr ProgressCode kProgressSection1 = 0x30;  // section 1 stage begins
inline constexpr ProgressCode kProgressSection3 = 0x40;  // section 3 stage begins
inline constexpr ProgressCode kProgressSection2 = 0x50;  // section 2 stage begins
inline constexpr ProgressCode kProgressPayload = 0x60;   // payload stage begins

// Steps of the JPEG decode.
inline constexpr ProgressCode kProgressSourceInstalled = 0x110;  // before the JPEG header is read
inline constexpr ProgressCode kProgressJpegHeader = 0x120;       // JPEG header read, settings made
inline constexpr ProgressCode kProgressStarted = 0x130;          // decompression started, size known
inline constexpr ProgressCode kProgressAllocated = 0x140;        // pixels allocated, passes begin
// Output pass finished: kProgressPass + the number of the scan it showed, up to
// kProgressLastPass for the 15th scan and every later one (a code stays in its family).
inline constexpr ProgressCode kProgressPass = 0x150;
inline constexpr ProgressCode kProgressLastPass = 0x15F;
inline constexpr ProgressCode kProgressInputComplete = 0x160;  // all input read, finishing

// A photograph's first sight is about to be replaced by its picture at the photo's own
// resolution (PictureRefinement); sent after the first sight's pass, before the end.
inline constexpr ProgressCode kProgressRefined = 0x170;

inline constexpr ProgressCode progressFamily(ProgressCode code) { return code & ~0xF; }

// What a code means, in words: "palette", "pass of rows, scan 10", and for a final
// result its message ("load complete", "header checksum does not match").
std::string progressName(int32_t code);

}  // namespace zevo
