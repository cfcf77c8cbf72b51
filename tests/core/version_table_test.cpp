// The compact version table behaves as the std::map of names to entries it
// replaced, whatever the order of its changes, and the diff of two tables is
// the one the map gave.

#include "project/Launcher/core/version_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "project/Launcher/core/version_map.h"

namespace version_table_test {

namespace {

using Model = std::map<std::string, VersionEntry>;

// Builds 32 lowercase hex characters that are the same for the same n; each character takes four
// bits of the wrapped 32-bit product shifted by i % 8.
std::string Digest(uint32_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (size_t i = 0; i < 32; ++i) text[i] = kHex[(n * 2654435761u >> (i % 8)) & 15];
  return text;
}

// The size must match, iteration must follow the model's sorted order with equal entries, and
// count, at and find must agree for every name.
void ExpectSame(const VersionTable& table, const Model& model) {
  ASSERT_EQ(table.size(), model.size());
  auto it = model.begin();
  for (const auto& [name, entry] : table) {
    ASSERT_NE(it, model.end());
    EXPECT_EQ(name, it->first);
    EXPECT_EQ(entry, it->second) << name;
    ++it;
  }
  for (const auto& [name, entry] : model) {
    ASSERT_EQ(table.count(name), 1u) << name;
    EXPECT_EQ(table.at(name), entry) << name;
    EXPECT_EQ(table.find(name)->second, entry) << name;
  }
}

TEST(VersionTableTest, ChangesInAnyOrderReadAsTheMapGaveThem) {
  std::mt19937 random(58);
  VersionTable table;
  Model model;
  for (int round = 0; round < 4000; ++round) {
    // 40 folders of 50 names keep the set small, so sets, erases and counts keep meeting names
    // already used.
    const std::string name = "d" + std::to_string(random() % 40) + "/f" + std::to_string(random() % 50);
    // A set happens in two rounds of five; a full comparison runs only when case 4 falls on a
    // round where round % 500 is 4.
    switch (random() % 5) {
      case 0:
      case 1: {
        // Digests, upper-case text and versions are all kept as given.
        const uint32_t kind = random() % 3;
        const VersionEntry entry{kind == 0   ? Digest(random())
                                 : kind == 1 ? "ABCDEF0123456789ABCDEF0123456789"
                                             : "10077_0_" + std::to_string(round),
                                 static_cast<int64_t>(random() % 100000)};
        table[name] = entry;
        model[name] = entry;
        break;
      }
      case 2:
        EXPECT_EQ(table.erase(name), model.erase(name)) << name;
        break;
      case 3:
        EXPECT_EQ(table.count(name), model.count(name)) << name;
        break;
      case 4:
        if (round % 500 == 4) ExpectSame(table, model);
        break;
    }
  }
  ExpectSame(table, model);
  VersionTable copy = table;
  EXPECT_TRUE(copy == table);
  copy["zz"] = {Digest(1), 1};
  EXPECT_FALSE(copy == table);
  EXPECT_THROW(table.at("missing"), std::out_of_range);
  EXPECT_EQ(table["missing"], VersionEntry{});
  EXPECT_EQ(table.count("missing"), 0u);  // reading does not add the name
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.begin(), table.end());
}

// A name set in its place, into a table read in order, is where Set would
// put it: first, between two names, last, over a name held or erased.
TEST(VersionTableTest, ANameSetInOrderReadsAsOneSetAnyWay) {
  const char* const names[] = {"Data/a.bin", "Data/m.bin", "Data/z.bin", "AAA", "Data/n.bin", "zzz",
                               "Data/m.bin", "version"};
  VersionTable table;
  Model model;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "Data/f" + std::to_string(1000 + i * 2);
    table.Append(name, {Digest(i), i + 1});
    model[name] = {Digest(i), i + 1};
  }
  // The four-digit names were appended in ascending order, and SortUnique returns true because
  // none repeats.
  ASSERT_TRUE(table.SortUnique());
  ASSERT_EQ(table.erase("Data/f1010"), 1u);
  model.erase("Data/f1010");
  uint32_t n = 500;
  for (const char* name : {"Data/f1010", "Data/f1011"}) {
    // n rises only after the model's copy, so the table and the model get the same digest.
    table.SetInOrder(name, {Digest(n), 7});
    model[name] = {Digest(n++), 7};
  }
  for (const char* name : names) {
    const VersionEntry entry{std::string(name) == "version" ? "10077_0_2" : Digest(n++), 9};
    table.SetInOrder(name, entry);
    model[name] = entry;
    ExpectSame(table, model);
  }
}

TEST(VersionTableTest, DiffIsTheOneTheMapGave) {
  std::mt19937 random(37);
  for (int round = 0; round < 20; ++round) {
    VersionMap local, remote;
    Model localModel, remoteModel;
    for (int i = 0; i < 300; ++i) {
      const std::string name = "f" + std::to_string(random() % 400);
      // With only three digests, many names match by digest while their sizes differ, which must
      // not count as a change.
      const VersionEntry entry{Digest(random() % 3), 1 + static_cast<int64_t>(random() % 9)};
      if (random() % 2) {
        local[name] = entry;
        localModel[name] = entry;
      } else {
        remote[name] = entry;
        remoteModel[name] = entry;
      }
    }
    if (round % 2) {
      local[kVersionKey] = {"1", 0};
      localModel[kVersionKey] = {"1", 0};
    }
    remote[kVersionKey] = {"2", 0};
    remoteModel[kVersionKey] = {"2", 0};
    // The map's diff, as it was.
    Model changedModel;
    std::vector<std::string> removedModel;
    // A remote name is changed when local lacks it or its digest differs. Matched local names are
    // erased, so the ones left are removed, in name order and without the version key.
    for (const auto& [name, entry] : remoteModel) {
      auto it = localModel.find(name);
      if (it == localModel.end() || it->second.md5 != entry.md5) changedModel[name] = entry;
      if (it != localModel.end()) localModel.erase(it);
    }
    for (const auto& [name, entry] : localModel)
      if (name != kVersionKey) removedModel.push_back(name);
    // The versions differ, 1 against 2, so without this erase the version key would count as
    // changed.
    changedModel.erase(kVersionKey);

    VersionMap changed;
    std::vector<std::string> removed;
    DiffVersionMaps(&local, remote, &changed, &removed);
    ExpectSame(changed, changedModel);
    EXPECT_EQ(removed, removedModel);
  }
}

}  // namespace

}  // namespace version_table_test
