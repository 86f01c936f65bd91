/*
 * Turns one status number into words for a reader: fixed stages by table, output passes by the
 * scan number in their low bits, and whatever is left through resultMessage, so final result codes
 * can be passed in too.
 */
#include "imagefile/progress_codes.h"

#include "foundation/result_codes.h"

namespace zevo {

std::string progressName(int32_t code) {
  switch (code) {
    case kProgressHeader: return "header";
    case kProgressPalette: return "palette";
    case kProgressSection1: return "section 1";
    case kProgressSection2: return "section 2";
    case kProgressSection3: return "section 3";
    case kProgressPayload: return "payload";
    case kProgressSourceInstalled: return "JPEG source installed";
    case kProgressJpegHeader: return "JPEG header read";
    case kProgressStarted: return "decompression started";
    case kProgressAllocated: return "pixels allocated";
    case kProgressInputComplete: return "input complete";
    case kProgressRefined: return "picture refined";
    default: break;
  }
  // Code 0x15A gives 0x15A - 0x150 = "scan 10", while 0x15F stands for scan 15 and all later ones,
  // so it gets its own wording. A bare 0x150 names no scan and falls through to resultMessage.
  if (code == kProgressLastPass) return "pass of rows, scan 15 or later";
  if (code > kProgressPass && code < kProgressLastPass) return "pass of rows, scan " + std::to_string(code - kProgressPass);
  return resultMessage(code);
}

}  // namespace zevo
