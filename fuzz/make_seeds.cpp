// Writes the seed corpora of the fuzz targets, made by the project's own writers:
//   make_seeds OUT SOURCE_DIR
// creates OUT/<target>/ for header, decoder, szdd, archive, picture, xmp, photo, tour, rc and pe.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "imagefile/des_cipher.h"
#include "imagefile/image_file_writer.h"
#include "imagefile/payload_key.h"
#include "imagefile/jpeg_encoder.h"
#include "platform/lz/szdd_compressor.h"
#include "platform/resource/appended_archive.h"
#include "picture/png_encoder.h"
#include "tests/pe/pe_fixture.h"
#include "tools/zvo/pack/pe_resources.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path outRoot;

void put(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path dir = outRoot / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Three bytes a pixel with some structure, top-down rows.
Bytes picture(int width, int height, int components) {
  Bytes pixels(static_cast<size_t>(width) * height * components);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        pixels[(static_cast<size_t>(y) * width + x) * components + c] =
            static_cast<uint8_t>((x * 8 + y * 3 + c * 70) ^ ((x / 4 + y / 4) & 1) * 90);
  return pixels;
}

Bytes jpeg(int width, int height, int components, bool progressive) {
  const Bytes pixels = picture(width, height, components);
  return zevo::encodeJpeg(pixels.data(), width, height, width * components, components, 60, progressive);
}

Bytes imageFile(int width, int height, bool two, bool progressive, size_t paletteCount, size_t sectionBytes,
                int components = 3, int32_t headerLength = zevo::kTypicalHeaderLength) {
  zevo::ImageFileContents contents;
  contents.header.twoHemispheres = two;
  contents.header.mirrored = !two && (width & 1) == 0;
  contents.header.lensScale = static_cast<float>(width / 2 - 1);
  contents.header.defaultView.zoom = 1.0f;
  contents.header.logoDelay = 3;
  contents.headerLength = headerLength;
  for (size_t i = 0; i < paletteCount; ++i)
    contents.palette.push_back(RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0});
  contents.section1.assign(sectionBytes, 0x11);
  contents.section2.assign(sectionBytes / 2, 0x22);
  contents.section3.assign(sectionBytes / 3, 0x33);
  contents.jpeg = jpeg(width, height, components, progressive);
  return zevo::writeImageFile(contents);
}

// Where the payload of a file written by writeImageFile begins: after the header, the
// palette and the three sections, whose lengths the header holds.
size_t payloadOffset(const Bytes& file) {
  auto i32 = [&](size_t at) {
    return static_cast<size_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | static_cast<uint32_t>(file[at + 3]) << 24);
  };
  const size_t length = file[2] | file[3] << 8;
  size_t offset = length + 4 * i32(20) + i32(24);
  if (length >= 388) offset += i32(376) + i32(380) + i32(384);
  if (length >= 424) offset += i32(416) + i32(420);
  return offset;
}

Bytes withPrefix(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds OUT SOURCE_DIR\n");
    return 2;
  }
  outRoot = argv[1];
  const fs::path source = argv[2];

  // Headers of every length the format allows in practice, with fields set, then the
  // palette and sections they announce; the first byte is the target's flags (0: the
  // checksum as written).
  for (int32_t length : {8, 20, 44, 172, 300, 436, 460}) {
    zevo::ImageFileHeader header;
    header.twoHemispheres = length % 2 == 0;
    header.lensScale = 511;
    header.paletteCount = 16;
    header.defaultView.zoom = 1.5f;
    header.maximumZoom = 4;
    Bytes file = zevo::imageFileHeaderBytes(header, length);
    file.resize(file.size() + 4 * 16, 0x40);
    put("header", "length" + std::to_string(length), withPrefix(0, file));
  }

  // Whole files: the first byte picks the depth (8, 16, 24, 32).
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"two_baseline", imageFile(16, 32, true, false, 0, 0)},
      {"two_progressive_palette", imageFile(16, 32, true, true, 256, 0)},
      {"one_sections", imageFile(24, 24, false, false, 16, 40)},
      {"mirrored_progressive", imageFile(32, 32, false, true, 0, 8)},
      {"grey", imageFile(16, 16, false, false, 0, 0, 1)},
      {"short_header", imageFile(16, 16, false, true, 4, 0, 3, 44)},
  };
  for (size_t i = 0; i < files.size(); ++i)
    put("decoder", files[i].first, withPrefix(static_cast<uint8_t>(i & 3), files[i].second));
  // The same with the payload deciphered and the checksum to be filled (prefix bits 2
  // and 3), so that mutations of the header and of the JPEG stream itself get through.
  for (size_t i = 0; i < files.size(); ++i) {
    Bytes plain = files[i].second;
    const size_t start = payloadOffset(plain);
    zevo::DesCipher cipher;
    cipher.setKey(zevo::kPayloadKeyLow, zevo::kPayloadKeyHigh);
    cipher.decipherBuffer(plain.data() + start, static_cast<uint32_t>((plain.size() - start) & ~size_t{7}));
    put("decoder", files[i].first + "_plain", withPrefix(static_cast<uint8_t>(12 | (i & 3)), plain));
  }

  // SZDD: text with repeats, a picture file, something that is not SZDD.
  const std::string text = "zevo zevo zevo viewer viewer launcher          end of text\n";
  put("szdd", "text", zevo::lz::compressSzdd(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 't'));
  put("szdd", "image", zevo::lz::compressSzdd(files[1].second.data(), files[1].second.size()));
  put("szdd", "empty", zevo::lz::compressSzdd(nullptr, 0));
  put("szdd", "plain", Bytes(text.begin(), text.end()));

  // Resource archives, alone and appended to an "executable".
  using zevo::resources::ResourceEntry;
  using zevo::resources::ResourceId;
  const std::vector<ResourceEntry> entries = {
      {ResourceId::of("EXE"), ResourceId::of(101), 1033, Bytes(text.begin(), text.end())},
      {ResourceId::of("ZEVO"), ResourceId::of(102), 1033, files[0].second},
      {ResourceId::of("FLAGS"), ResourceId::of(103), 1033, Bytes{'S', 0, 0, 0}},
      {ResourceId::of(6), ResourceId::of("NAMED"), 0x0407, Bytes{1, 2, 3}},
  };
  const Bytes program = {'M', 'Z', 0x90, 0, 3, 0, 0, 0, 4, 0};
  put("archive", "archive", zevo::resources::writeArchive(entries));
  put("archive", "appended", zevo::resources::appendArchive(program, entries));
  put("archive", "appended_one", zevo::resources::appendArchive(program, {entries[2]}));

  // Windows programs: the tests' small PE32 file, and that file with resources added.
  {
    const Bytes small = zvo::pe::fixture::minimalProgram();
    put("pe", "minimal.exe", small);
    const std::vector<zvo::pe::Resource> resources = {
        {zvo::pe::ResourceKey::of("EXE"), zvo::pe::ResourceKey::of(uint16_t{101}), 1033, Bytes(text.begin(), text.end()), 0},
        {zvo::pe::ResourceKey::of("FLAGS"), zvo::pe::ResourceKey::of("NAMED"), 0, Bytes{'S', 0}, 0},
    };
    Bytes packed;
    std::string reason;
    if (zvo::pe::addResources(small, resources, packed, reason)) put("pe", "packed.exe", packed);
  }

  // Pictures for zvo make: JPEG colour, grey and progressive; PNG colour.
  put("picture", "colour.jpg", jpeg(24, 16, 3, false));
  put("picture", "grey.jpg", jpeg(16, 16, 1, false));
  put("picture", "progressive.jpg", jpeg(16, 24, 3, true));
  {
    const Bytes rgb = picture(12, 9, 3);
    Bytes png;
    std::string error;
    if (zevo::encodePng(rgb.data(), 12, 9, 36, png, error)) put("picture", "colour.png", png);
  }

  // Photographs' metadata: GPano packets as attributes and as elements, a JPEG with XMP
  // and EXIF segments, a PNG with an iTXt packet.
  {
    const std::string attributes =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:GPano='http://ns.google.com/photos/1.0/panorama/'"
        " GPano:ProjectionType='equirectangular' GPano:FullPanoWidthPixels='8000' GPano:CroppedAreaTopPixels='1000'"
        " GPano:PoseRollDegrees='10' GPano:InitialViewHeadingDegrees='90'/></rdf:RDF></x:xmpmeta>";
    const std::string elements =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description"
        " xmlns:GPano='http://ns.google.com/photos/1.0/panorama/'><GPano:ProjectionType>equirectangular"
        "</GPano:ProjectionType><GPano:PosePitchDegrees>-2.5</GPano:PosePitchDegrees></rdf:Description>"
        "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    put("xmp", "attributes.xmp", Bytes(attributes.begin(), attributes.end()));
    put("xmp", "elements.xmp", Bytes(elements.begin(), elements.end()));
    const Bytes photo = jpeg(24, 12, 3, false);
    Bytes withXmp(photo.begin(), photo.begin() + 2);
    const std::string app1 = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + attributes;
    withXmp.insert(withXmp.end(), {0xFF, 0xE1, static_cast<uint8_t>((app1.size() + 2) >> 8), static_cast<uint8_t>(app1.size() + 2)});
    withXmp.insert(withXmp.end(), app1.begin(), app1.end());
    const uint8_t exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                            0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    withXmp.insert(withXmp.end(), std::begin(exif), std::end(exif));
    withXmp.insert(withXmp.end(), photo.begin() + 2, photo.end());
    put("xmp", "photo.jpg", withXmp);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::string itxt = std::string("XML:com.adobe.xmp") + std::string(5, '\0') + elements;
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(itxt.size() >> shift));
    for (char c : std::string("iTXt") + itxt + std::string(4, '\0')) png.push_back(static_cast<uint8_t>(c));
    put("xmp", "photo.png", png);
    // The same packet padded and deflated: it inflates to more bytes than the file has.
    {
      const std::string padded = elements + std::string(9000, ' ');
      uLongf length = compressBound(static_cast<uLong>(padded.size()));
      Bytes deflated(length);
      compress(deflated.data(), &length, reinterpret_cast<const Bytef*>(padded.data()), static_cast<uLong>(padded.size()));
      std::string chunk = std::string("XML:com.adobe.xmp") + '\0' + '\1' + std::string(3, '\0');
      chunk.append(reinterpret_cast<const char*>(deflated.data()), length);
      Bytes packed = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
      for (int shift = 24; shift >= 0; shift -= 8) packed.push_back(static_cast<uint8_t>(chunk.size() >> shift));
      for (char c : std::string("iTXt") + chunk + std::string(4, '\0')) packed.push_back(static_cast<uint8_t>(c));
      put("xmp", "deflated.png", packed);
    }
    // Photographs to open: the same two, a small panorama, a fisheye circle on black and
    // a dual-fisheye pair.
    put("photo", "xmp.jpg", withXmp);
    put("photo", "xmp.png", png);
    put("photo", "panorama.jpg", jpeg(48, 24, 3, false));
    const auto circles = [](int width, int height, int count) {
      Bytes rgb(static_cast<size_t>(width) * height * 3, 0);
      const int radius = height / 2 - 1;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const int centreX = (x / height) * height + height / 2, dx = x - centreX, dy = y - height / 2;
          if (x / height < count && dx * dx + dy * dy <= radius * radius)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(90 + 50 * c + x);
        }
      return zevo::encodeJpeg(rgb.data(), width, height, width * 3, 3, 60, false);
    };
    put("photo", "fisheye.jpg", circles(32, 32, 1));
    put("photo", "dual-fisheye.jpg", circles(64, 32, 2));
  }

  // Tours: one with every key the reader knows, and one with what it ignores and drops.
  {
    const std::string full =
        R"J({"default": {"firstScene": "hall", "hfov": 90}, "scenes": {"hall": {"title": "Hall", "panorama": "hall.zvo",
        "yaw": 10, "pitch": -5, "northOffset": 30, "type": "equirectangular", "hotSpots": [{"type": "scene", "yaw": 90,
        "pitch": 30, "text": "Kitchen", "sceneId": "kitchen", "targetYaw": "sameAzimuth", "targetPitch": "same",
        "targetHfov": 60}, {"type": "info", "yaw": -20, "pitch": 5, "text": "A note", "URL": "https://example.org/"}]},
        "kitchen": {"panorama": "pictures/kitchen.jpg", "hotSpots": [{"type": "scene", "yaw": 0, "pitch": 0,
        "sceneId": "hall", "targetYaw": 180}]}}})J";
    const std::string odd =
        R"J({"default": {"autoLoad": true}, "scenes": {"a": {"panorama": "a.jpg", "compass": true, "title":
        "</script>[1m", "hotSpots": [{"yaw": 1, "pitch": 2, "URL": "javascript:alert(1)", "cssClass": "x"},
        {"type": "scene", "yaw": 0, "pitch": 0, "sceneId": "nowhere"}]}}})J";
    put("tour", "full.json", Bytes(full.begin(), full.end()));
    put("tour", "odd.json", Bytes(odd.begin(), odd.end()));
  }

  // Resource scripts: the project's own, and a small one using most statements.
  for (const char* script : {"viewer/zevo.rc", "tests/platform_resource/fixture.rc"}) {
    std::ifstream in(source / script, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!bytes.empty()) put("rc", fs::path(script).filename().string(), bytes);
  }
  const std::string small =
      "#define IDS_A 7\n#if IDS_A > 3\nSTRINGTABLE\nBEGIN\n  IDS_A \"text\"\nEND\n#endif\n"
      "1 RCDATA { 1, 2, \"abc\", 0x10L }\n"
      "LANGUAGE 9, 1\n5 DIALOG 0, 0, 100, 50\nSTYLE 0x80000000\nCAPTION \"c\"\nFONT 8, \"x\"\n"
      "BEGIN\n  LTEXT \"t\", 10, 1, 1, 20, 8\n  PUSHBUTTON \"OK\", 1, 5, 20, 30, 12\nEND\n"
      "1 VERSIONINFO\nFILEVERSION 1,0,0,3\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n"
      "    BLOCK \"040904B0\"\n    BEGIN\n      VALUE \"FileVersion\", \"1.0\"\n    END\n  END\n"
      "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n  END\nEND\n"
      "128 ICON \"res/zevo.ico\"\n130 CURSOR \"res/magnify.cur\"\n239 BITMAP \"res/help_keys.bmp\"\n";
  put("rc", "small.rc", Bytes(small.begin(), small.end()));
  return 0;
}
