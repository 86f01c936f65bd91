// Deciphering speed of the payload cipher, 4096 bytes per call as the JPEG source
// reads it, beside OpenSSL's DES in ECB mode over the same 1 MiB buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "imagefile/des_cipher.h"
#include "imagefile/payload_key.h"

// The DES block API is deprecated in OpenSSL 3 but is the one with the round
// structure to compare against.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
#include <openssl/des.h>

namespace {

constexpr size_t kBufferSize = 1 << 20;
constexpr uint32_t kCallSize = 4096;

std::vector<uint8_t> randomBuffer() {
  std::vector<uint8_t> buffer(kBufferSize);
  std::mt19937 random(1);
  for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
  return buffer;
}

void payloadCipher(benchmark::State& state) {
  std::vector<uint8_t> buffer = randomBuffer();
  zevo::DesCipher cipher;
  cipher.setKey(zevo::kPayloadKeyLow, zevo::kPayloadKeyHigh);
  for (auto _ : state) {
    for (size_t offset = 0; offset < buffer.size(); offset += kCallSize) cipher.decipherBuffer(buffer.data() + offset, kCallSize);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(payloadCipher)->Unit(benchmark::kMillisecond);

void opensslDesEcb(benchmark::State& state) {
  std::vector<uint8_t> buffer = randomBuffer();
  DES_cblock key = {0x31, 0x7C, 0x4E, 0x5A, 0x48, 0x6B, 0x2D, 0x9E};
  DES_key_schedule schedule;
  DES_set_key_unchecked(&key, &schedule);
  for (auto _ : state) {
    for (size_t offset = 0; offset < buffer.size(); offset += 8) {
      auto* block = reinterpret_cast<DES_cblock*>(buffer.data() + offset);
      DES_ecb_encrypt(block, block, &schedule, DES_DECRYPT);
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(opensslDesEcb)->Unit(benchmark::kMillisecond);

}  // namespace

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

BENCHMARK_MAIN();
