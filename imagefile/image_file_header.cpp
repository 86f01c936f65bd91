/*
 * Parses the image file header in two steps. The 8 fixed bytes give the magic, the header length
 * and the checksum; the body is then waited for, copied into memory and checksummed before its
 * fields are read. They are read from that copy, so a short header stops at its own end instead of
 * running on into the palette. readFrom wraps the parse, turns exceptions into result codes and
 * reports the outcome.
 */
#include "imagefile/image_file_header.h"

#include <new>

#include "foundation/memory_buffer.h"
#include "foundation/memory_stream.h"
#include "foundation/stream_reader.h"
#include "platform/win32.h"

namespace zevo {

namespace {

constexpr int32_t kFixedPartLength = 8;

// Reads the fields of the body in offset order, starting at offset 8. Stops with
// CEOFException where the body ends; `extraLength3` accumulates as its addends come.
void readFields(BinaryReader& reader, ImageFileHeader& h, bool& flagsSet, int64_t& sectionSum) {
  auto angle = [&reader] { return reader.readFloat() * kDegreesToRadians; };
  // Summed in 64 bits, so four addends cannot overflow; extraLength3 takes the low 32 bits.
  // Addends 2147483647 and 1 give a sum of 2147483648 but an extraLength3 of -2147483648, which is
  // why parse checks the sum and not the field.
  auto addend = [&] {
    sectionSum += reader.readInt32();
    h.extraLength3 = static_cast<int32_t>(sectionSum);
  };
  h.version = reader.readInt8();
  flagsSet = reader.readInt8() != 0;                     // 9: flag A
  h.lensAngle = static_cast<float>(reader.readInt16());  // 10
  // The read must stand left of the ||: the other way round, a set flag A would skip it and shift
  // each later field by one byte.
  flagsSet = (reader.readInt8() != 0) || flagsSet;       // 12: flag B
  h.reservedByte = reader.readInt8();                    // 13
  reader.readInt16();                                    // 14
  h.lensScale = static_cast<float>(reader.readInt32());  // 16
  h.paletteCount = reader.readInt32();                   // 20
  h.extraLength1 = reader.readInt32();                   // 24
  reader.readInt32();                                    // 28
  h.payloadLength = reader.readInt32();                  // 32
  reader.readInt32();                                    // 36
  h.twoHemispheres = reader.readInt8() != 0;             // 40
  h.mirrored = reader.readInt8() != 0;                   // 41
  reader.readInt8();                                     // 42
  h.logoDelay = reader.readInt8();                       // 43
  reader.skip(128);                                      // 44
  reader.skip(64);                                       // 172
  reader.skip(128);                                      // 236
  reader.skip(8);                                        // 364
  reader.readInt32();                                    // 372
  h.extraLength2 = reader.readInt32();                   // 376
  addend();                                              // 380
  addend();                                              // 384
  h.lensOrientation.pan = angle();                       // 388
  h.lensOrientation.tilt = angle();
  h.lensOrientation.roll = angle();
  h.defaultView.pan = angle();  // 400
  h.defaultView.tilt = angle();
  h.defaultView.roll = angle();
  h.defaultView.zoom = reader.readFloat();  // 412
  addend();                                 // 416
  addend();                                 // 420
  reader.readInt32();                       // 424
  h.maximumZoom = reader.readFloat();       // 428
  h.minimumZoom = reader.readFloat();       // 432
}

HResult parse(ImageFileHeader& h, ByteStream* stream, LoadObserver* observer) {
  HResult hr = waitForBytes(stream, kFixedPartLength, observer);
  if (hr < 0) return hr;

  int16_t magic, headerLength;
  int32_t checksum;
  try {
    ComHolder<BinaryReader> reader(new StreamReader());
    hr = reader->attach(stream);
    if (hr < 0) return hr;
    magic = reader->readInt16();
    headerLength = reader->readInt16();
    checksum = reader->readInt32();
  } catch (const CFileException&) {
    return E_FILE_FAILURE;
  }
  if (static_cast<uint16_t>(magic) != kImageFileMagic) return E_FAIL;
  // Shorter than its own fixed part: no wait could ever be satisfied.
  if (headerLength < kFixedPartLength) return E_FAIL;
  // H is at least 8 here, so the cast cannot wrap. H = 460 gives 452 bytes; H = 8 gives an empty
  // body, whose checksum is 0 and whose fields keep their defaults.
  const auto bodyLength = static_cast<uint32_t>(headerLength - kFixedPartLength);

  hr = waitForBytes(stream, bodyLength, observer);
  if (hr < 0) return hr;

  auto* buffer = new MemoryBuffer();
  ComHolder<MemoryBlock> block(buffer);
  hr = static_cast<MemoryBlockAlloc*>(buffer)->allocate(bodyLength);
  if (hr < 0) return hr;
  try {
    if (bodyLength > 0) stream->read(buffer->data(), bodyLength);
  } catch (const CFileException&) {
    return E_FILE_FAILURE;
  }
  // Compares all 32 bits: the computed value has only 16, so a nonzero upper half in the file
  // fails too.
  if (static_cast<uint32_t>(checksum) != headerChecksum(buffer->data(), bodyLength)) return E_BAD_CHECKSUM;

  bool flagsSet = false;
  int64_t sectionSum = 0;
  auto* body = new MemoryStream();
  ComHolder<ByteStream> bodyStream(body);
  body->append(block.get());
  ComHolder<BinaryReader> reader(new StreamReader());
  hr = reader->attach(bodyStream.get());
  if (hr < 0) return hr;
  try {
    readFields(*reader, h, flagsSet, sectionSum);
  } catch (const CEOFException&) {
    // The body ended: the remaining fields keep their defaults.
  } catch (const CIOException&) {
    return E_FILE_FAILURE;
  }

  // Judged after the read, so a field the body lacks passes with its default. The flags come
  // before the version: a file wrong in both gives E_UNSUPPORTED_FILE.
  if (flagsSet) return E_UNSUPPORTED_FILE;
  if (h.logoDelay == 0) h.logoDelay = 15;
  if (static_cast<uint32_t>(h.version) != static_cast<uint32_t>(kImageFileVersion)) return E_FAIL;
  // A negative (or overflowing) section length could never be waited for.
  if (h.extraLength1 < 0 || h.extraLength2 < 0 || sectionSum < 0 || sectionSum > INT32_MAX) return E_FAIL;
  return S_OK;
}

}  // namespace

uint16_t headerChecksum(const uint8_t* body, size_t length) {
  uint16_t c = 0;
  for (size_t k = 0; k < length; ++k) {
    uint8_t b = body[k];
    // Low bit first. The ninth step has no data bit left but still shifts c, so the result differs
    // from an eight-step CRC: the single byte 0x01 stands at 0xC0C1 after eight steps and ends at
    // 0xC061. The writer calls this function too.
    for (int step = 0; step < 9; ++step) {
      c = ((c ^ b) & 1u) ? static_cast<uint16_t>((c >> 1) ^ 0xA001u) : static_cast<uint16_t>(c >> 1);
      b = static_cast<uint8_t>(b >> 1);
    }
  }
  return c;
}

HResult ImageFileHeader::readFrom(ByteStream* stream, LoadObserver* observer) {
  if (stream == nullptr || observer == nullptr) return E_POINTER;
  // Keeps the observer alive until the final report, even if its other references are released
  // during the waits.
  const ComHolder<LoadObserver> heldObserver(observer);
  HResult hr;
  try {
    hr = parse(*this, stream, observer);
  } catch (const std::bad_alloc&) {  // CMemoryException is one
    hr = E_OUTOFMEMORY;
  } catch (const CComError& e) {
    hr = e.code;
  } catch (const CFileException&) {
    hr = E_FILE_FAILURE;
  }
  // parse itself only returns codes, so each outcome past the null check is reported here, with
  // S_OK turned into S_LOAD_COMPLETE.
  heldObserver->reportProgress(hr < 0 ? hr : S_LOAD_COMPLETE);
  return hr;
}

}  // namespace zevo
