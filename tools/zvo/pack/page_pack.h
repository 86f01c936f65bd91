// The self-contained page of zvo pack --target html: one HTML file that holds the
// picture's JPEG (deciphered, base64 in a data: address), its lens and view parameters
// and the page's viewer (web/, inlined at build time). Its Content-Security-Policy
// allows the inline script and style by their hashes and data: and blob: images, and
// nothing else: the page reaches no network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zvo/image_file_input.h"

namespace zvo::pack {

struct PageOptions {
  std::string title;
  bool autoTurn = false;  // the view starts turning by itself
};

// The page of `image` in `page`; false with a one-line reason when no browser could
// show its picture (page_pack_check.h).
bool packPage(const LoadedImageFile& image, const PageOptions& options, std::string& page, std::string& reason);

// Standard base64 with padding.
std::string base64(const uint8_t* bytes, size_t length);

}  // namespace zvo::pack
