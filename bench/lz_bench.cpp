// SZDD expansion and compression of a real executable: this benchmark program itself.
// Throughput counts expanded (uncompressed) bytes; "ratio" is compressed / original.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/lz/szdd.h"
#include "platform/lz/szdd_compressor.h"
#include "platform/win32.h"

namespace {

// The program's bytes and their SZDD form, which all three benchmarks share read-only: the two
// expansions start from packed and check against original, the compression starts from original.
struct Sample {
  std::vector<uint8_t> original;
  std::vector<uint8_t> packed;
};

// Built on the first call and kept for the whole run. Each benchmark calls it before its timing
// loop, so reading and compressing the program is not timed.
const Sample& sample() {
  static const Sample s = [] {
    Sample r;
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // n is the length without the terminator, so the string holds exactly the path.
    std::ifstream in(std::string(path, n), std::ios::binary);
    r.original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    r.packed = zevo::lz::compressSzdd(r.original.data(), r.original.size());
    return r;
  }();
  return s;
}

// Called after the timing loop, when iterations() holds the full count. A 1000-byte original
// packed into 600 bytes gives a ratio of 0.6.
void setCounters(benchmark::State& state) {
  const Sample& s = sample();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.original.size()));
  state.counters["ratio"] = static_cast<double>(s.packed.size()) / static_cast<double>(s.original.size());
  state.counters["original_bytes"] = static_cast<double>(s.original.size());
}

void BM_ExpandInMemory(benchmark::State& state) {
  const Sample& s = sample();
  std::vector<uint8_t> out(s.original.size());
  for (auto _ : state) {
    size_t at = 0;
    uint64_t produced = 0;
    // The header is skipped here, so the expanded size is passed separately.
    const auto status = zevo::lz::expandSzddData(
        s.packed.data() + zevo::lz::kSzddHeaderSize, s.packed.size() - zevo::lz::kSzddHeaderSize,
        static_cast<uint32_t>(s.original.size()),
        [&](const uint8_t* bytes, size_t n) {
          std::copy(bytes, bytes + n, out.data() + at);
          at += n;
          return true;
        },
        produced);
    if (status != zevo::lz::ExpandStatus::Ok || out != s.original) state.SkipWithError("expansion differs");
    benchmark::DoNotOptimize(out.data());
  }
  setCounters(state);
}
BENCHMARK(BM_ExpandInMemory)->Unit(benchmark::kMillisecond);

void BM_ExpandThroughLzCopy(benchmark::State& state) {
  const Sample& s = sample();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zevo-lz-bench";
  std::filesystem::create_directories(dir);
  std::string raw = (dir / "raw").string(), out = (dir / "out").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the loop opens it.
  std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(s.packed.data()),
                                             static_cast<std::streamsize>(s.packed.size()));
  for (auto _ : state) {
    OFSTRUCT info;
    const INT source = LZOpenFileA(raw.data(), &info, OF_SHARE_DENY_WRITE);
    // OF_CREATE empties the file left by the previous iteration.
    const INT dest = LZOpenFileA(out.data(), &info, OF_CREATE | OF_WRITE);
    const LONG copied = LZCopy(source, dest);
    LZClose(source);
    LZClose(dest);
    // LZCopy returns the bytes written or a negative error code, so this one comparison catches
    // both a failure and a short copy.
    if (copied != static_cast<LONG>(s.original.size())) state.SkipWithError("LZCopy failed");
  }
  setCounters(state);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExpandThroughLzCopy)->Unit(benchmark::kMillisecond);

void BM_Compress(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) {
    // The result vector is allocated and freed in each iteration, and that is part of the measured
    // time.
    std::vector<uint8_t> packed = zevo::lz::compressSzdd(s.original.data(), s.original.size());
    benchmark::DoNotOptimize(packed.data());
  }
  setCounters(state);
}
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
