// What the launcher spends at a start with a "resources.zip" beside it before
// it may use the package: reading every layout and language table the
// carried package holds out of it (inflated and checked) and parsing every
// layout, against only opening the archive.
//   build/release/bench/ui/ui_skin_package_check_bench
#include <benchmark/benchmark.h>

#include <string>

#include "project/Launcher/skin_package.h"
#include "skin/embedded_resources.h"
#include "ui/zip_reader.h"

namespace {

void CarryTheBuiltPackage() {
  const auto carried = skin::EmbeddedSkinPackage();
  SetEmbeddedSkinPackage(carried.data(), carried.size());
}

void BM_CheckBuiltPackage(benchmark::State& state) {
  CarryTheBuiltPackage();
  for (auto _ : state) {
    std::string reason;
    const bool usable = SkinPackageIsUsable(LAUNCHER_SKIN_ZIP, &reason);
    benchmark::DoNotOptimize(usable);
    if (!usable) state.SkipWithError(reason.c_str());
  }
}
BENCHMARK(BM_CheckBuiltPackage)->Unit(benchmark::kMillisecond);

void BM_OpenBuiltPackageOnly(benchmark::State& state) {
  const std::u16string path = u"" LAUNCHER_SKIN_ZIP;
  for (auto _ : state) {
    ui::ZipReader reader;
    benchmark::DoNotOptimize(reader.Open(path.c_str(), 0, ui::kZipFromFileName, ""));
  }
}
BENCHMARK(BM_OpenBuiltPackageOnly)->Unit(benchmark::kMillisecond);

void BM_OpenCarriedPackageFromMemory(benchmark::State& state) {
  const auto carried = skin::EmbeddedSkinPackage();
  for (auto _ : state) {
    ui::ZipReader reader;
    benchmark::DoNotOptimize(reader.Open(carried.data(), carried.size(), ui::kZipFromMemory, ""));
  }
}
BENCHMARK(BM_OpenCarriedPackageFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
