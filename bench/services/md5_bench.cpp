// MD5 of the same 1 GiB buffer by our Md5Context and by OpenSSL, in one run;
// the ratio of their throughputs is printed after the table (1.0 = as fast
// as OpenSSL).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "project/Launcher/services/download/md5_context.h"

namespace {

// 1 GiB is a multiple of 8, so the fill loop below writes whole 8-byte words without running past
// the end.
constexpr size_t kBufferBytes = size_t{1} << 30;

const std::vector<uint8_t>& Buffer() {
  // The buffer is built once, on the first call, and kept until exit, so both benchmarks hash the
  // very same bytes.
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> bytes(kBufferBytes);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < bytes.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      // Each step's 64-bit state is stored low byte first into the next 8 bytes, which fills the
      // buffer without reading any file.
      for (int k = 0; k < 8; ++k) bytes[i + k] = static_cast<uint8_t>(x >> (8 * k));
    }
    return bytes;
  }();
  return buffer;
}

void BM_Md5Ours(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  for (auto _ : state) {
    Md5Context context;
    context.Update(buffer.data(), buffer.size());
    context.finished = true;
    context.Final();
    benchmark::DoNotOptimize(context.digest);
  }
  // With 5 iterations this reports 5 × 2^30 bytes over the measured time, and the library turns
  // that into the bytes_per_second counter read by RatioReporter.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}

void BM_Md5OpenSsl(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  for (auto _ : state) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(buffer.data(), buffer.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size());
}

BENCHMARK(BM_Md5Ours)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Md5OpenSsl)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each benchmark's throughput to print the ratio afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints the table first, then keeps each run's rate under its benchmark name; a later run with
  // the same name replaces the earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }
  void PrintRatio() const {
    // These names carry the /iterations:5 suffix from the registrations above; if those change,
    // the lookups miss and nothing is printed.
    auto ours = rates_.find("BM_Md5Ours/iterations:5");
    auto theirs = rates_.find("BM_Md5OpenSsl/iterations:5");
    // A missing rate or a zero OpenSSL rate ends here quietly rather than dividing by zero.
    if (ours == rates_.end() || theirs == rates_.end() || theirs->second <= 0) return;
    std::printf("MD5 throughput ours / OpenSSL: %.3f (%.0f MB/s vs %.0f MB/s)\n",
                ours->second / theirs->second, ours->second / 1e6, theirs->second / 1e6);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Buffer();  // made before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
