// The update flow's work on a game of a real size (100,000 files), by file
// count, so that a cost growing faster than the count shows as a per-file
// time that grows with it: the version map's parse and diff, the apply
// list's write and read, and the apply's moves of downloaded files into the
// game folder (the files are written outside the timing).
//   build/release/bench/core/update_at_scale_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/util/string_util.h"
#include "project/Launcher/core/apply_list.h"
#include "project/Launcher/core/flow/apply_update_state.h"
#include "project/Launcher/core/flow/flow_helpers.h"
#include "project/Launcher/core/flow/flow_states.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/version_map.h"
#include "tests/core/fake_state.h"

namespace {

namespace fs = std::filesystem;

std::string FileName(int64_t i) {
  char name[96];
  std::snprintf(name, sizeof name, "Data/bulk/d%03lld/f%06lld.bin", static_cast<long long>(i / 1000),
                static_cast<long long>(i));
  return name;
}

std::string Digest(int64_t i, int64_t change) {
  char md5[48];
  std::snprintf(md5, sizeof md5, "%016llx%016llx", static_cast<unsigned long long>(i * 2654435761u),
                static_cast<unsigned long long>(change));
  return md5;
}

// A map of |files| entries; with |changed| every 37th digest differs and
// every 101st file is missing, as between two versions of a game.
VersionMap MakeMap(int64_t files, bool changed) {
  VersionMap map;
  for (int64_t i = 0; i < files; ++i) {
    if (changed && i % 101 == 2) continue;
    map[FileName(i)] = {Digest(i, changed && i % 37 == 2 ? 2 : 1), 1 + i % 2048};
  }
  map[kVersionKey] = {changed ? "10077_0_2" : "10077_0_1", 0};
  return map;
}

// The map's text in the publisher's list form.
std::string MapText(const VersionMap& map) {
  std::string text = "{\n\t\"list\" : \n\t{\n";
  bool first = true;
  for (const auto& [name, entry] : map) {
    if (name == kVersionKey) continue;
    text += first ? "" : ",\n";
    first = false;
    text += "\t\t\"" + name + "\" : \n\t\t{\n\t\t\t\"md5\" : \"" + entry.md5 + "\",\n\t\t\t\"size\" : " +
            std::to_string(entry.size) + "\n\t\t}";
  }
  return text + "\n\t},\n\t\"version\" : \"10077_0_2\"\n}\n";
}

void BM_ParseVersionMap(benchmark::State& state) {
  const std::string text = MapText(MakeMap(state.range(0), true));
  for (auto _ : state) {
    VersionMap map;
    std::string error;
    if (!ParseVersionMap(text, &map, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(map);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DiffVersionMaps(benchmark::State& state) {
  const VersionMap local = MakeMap(state.range(0), false);
  const VersionMap remote = MakeMap(state.range(0), true);
  for (auto _ : state) {
    state.PauseTiming();
    VersionMap consumed = local;
    VersionMap changed;
    std::vector<std::string> removed;
    state.ResumeTiming();
    DiffVersionMaps(&consumed, remote, &changed, &removed);
    benchmark::DoNotOptimize(changed);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

ApplyList MakeApplyList(int64_t files) {
  ApplyList list;
  list.version = "10077_0_2";
  for (int64_t i = 0; i < files; ++i) list.fileList.push_back(FileName(i));
  return list;
}

void BM_WriteApplyList(benchmark::State& state) {
  const ApplyList list = MakeApplyList(state.range(0));
  const std::string path = (fs::temp_directory_path() / "update_at_scale_apply_list.txt").string();
  for (auto _ : state) WriteApplyList(path, list);
  fs::remove(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadApplyList(benchmark::State& state) {
  const std::string path = (fs::temp_directory_path() / "update_at_scale_apply_list.txt").string();
  WriteApplyList(path, MakeApplyList(state.range(0)));
  for (auto _ : state) {
    ApplyList list;
    ReadApplyList(path, &list);
    benchmark::DoNotOptimize(list);
  }
  fs::remove(path);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The game flow's apply of |files| downloaded files of one byte into the
// game folder, step by step as the worker runs it; half the apply list
// already written by an interrupted run when |resumed|.
void ApplyFiles(benchmark::State& state, bool resumed) {
  const fs::path root = fs::temp_directory_path() / "update_at_scale_bench";
  const fs::path before = fs::current_path();
  LauncherStore& store = LauncherStore::GetInstance();
  FlowStates states;
  states.enterGame = [] { return std::make_unique<FakeState>(kEnterGameStateId, kGameFlow, "end", nullptr); };
  states.exception = [](const State&, bool) {
    return std::make_unique<FakeState>(kExceptionStateId, kGameFlow, "failed", nullptr);
  };
  SetFlowStates(states);
  const int64_t files = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    fs::create_directories(root / "update");
    fs::create_directories(root / "game");
    fs::current_path(root);  // the "update" folder is the working folder's
    store.userFiles.SetGamePath(kbase::UTF8ToUTF16((root / "game/").string()));
    store.worker.remoteGameVersion = "10077_0_2";
    store.worker.patchOption = 0;
    store.ResetAllVersionMaps();
    VersionMap& update = store.worker.versionMaps[VersionMapSlot::kUpdateGame];
    ApplyList applied;
    applied.version = store.worker.remoteGameVersion;
    for (int64_t i = 0; i < files; ++i) {
      const std::string name = FileName(i);
      update[name] = {Digest(i, 1), 1};
      const fs::path target = root / (resumed && i % 2 == 0 ? "game" : "update") / name;
      fs::create_directories(target.parent_path());
      std::ofstream(target) << 'x';
      if (resumed && i % 2 == 0) applied.fileList.push_back(name);
    }
    if (resumed) WriteApplyList((root / "update/apply_list.txt").string(), applied);
    std::ofstream(root / "game/tmp_version_map.txt") << "{\"version\":\"10077_0_2\"}";
    state.ResumeTiming();

    ApplyUpdateState apply(kGameFlow);
    apply.Enter(nullptr);
    while (apply.result == 0) apply.Update();
    if (apply.result != 1) state.SkipWithError(apply.detail.c_str());
    apply.Update();  // on to the end state
  }
  store.stateMachine().ChangeState(nullptr);
  SetFlowStates({});
  store.ResetAllVersionMaps();
  fs::current_path(before);
  fs::remove_all(root);
  state.SetItemsProcessed(state.iterations() * files);
}

void BM_ApplyGameFiles(benchmark::State& state) { ApplyFiles(state, false); }
void BM_ApplyGameFilesResumed(benchmark::State& state) { ApplyFiles(state, true); }

}  // namespace

BENCHMARK(BM_ParseVersionMap)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiffVersionMaps)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteApplyList)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadApplyList)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyGameFiles)->RangeMultiplier(10)->Range(1000, 100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyGameFilesResumed)->RangeMultiplier(10)->Range(1000, 100000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
