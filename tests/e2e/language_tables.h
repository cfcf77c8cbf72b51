#pragma once
// The launcher's 18 language tables as its skin package carries them, each
// read with the launcher's own table rules: a test asks which text a
// language gives a key, so it can tell which language a window shows.

#include <map>
#include <memory>
#include <string>

#include "project/Launcher/core/launcher_languages.h"
#include "tests/ui/skin_checker.h"
#include "ui/language_table.h"

class LanguageTables {
 public:
  // Reads the tables from the skin archive at |skinZip|; a table the
  // archive lacks stays out (complete() is then false).
  explicit LanguageTables(const std::string& skinZip) {
    const ui::testing::SkinChecker::Members members = ui::testing::SkinChecker::ReadArchive(skinZip);
    for (const char* code : kLanguageCodes) {
      const auto member = members.find(std::string(ui::testing::SkinChecker::kLang) + code + ".ini");
      if (member == members.end()) continue;
      auto table = std::make_unique<ui::LanguageTable>();
      if (table->LoadFromMemory(member->second)) tables_.emplace(code, std::move(table));
    }
  }

  bool complete() const { return tables_.size() == kLanguageCodes.size(); }

  // The text language |code| gives |key|; empty when the table has none.
  std::string Text(const std::string& code, const std::string& key) const {
    const auto table = tables_.find(code);
    return table == tables_.end() ? std::string() : table->second->GetTextUtf8(key);
  }

  // The code of a language other than |code| whose text of |key| is
  // |text| while |code|'s is not; empty when there is none.
  std::string OtherLanguageWith(const std::string& code, const std::string& key, const std::string& text) const {
    if (text.empty() || Text(code, key) == text) return {};
    for (const auto& [other, table] : tables_) {
      if (other != code && table->GetTextUtf8(key) == text) return other;
    }
    return {};
  }

 private:
  std::map<std::string, std::unique_ptr<ui::LanguageTable>> tables_;
};
