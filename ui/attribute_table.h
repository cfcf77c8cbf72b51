// The named attributes one control class understands: a table from the
// attribute's name to the setter that applies its value. Each class keeps one
// table of its own rows; its SetAttribute applies a row when the name is in
// it and hands any other name to its base class, so a derived class's row
// stands over its base's row of the same name. UI thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>

namespace ui {

template <typename Target>
class AttributeTable {
 public:
  // A setter receives the attribute's name too, so that one setter can serve
  // a family of names (width and height, the four state images...).
  using Setter = void (*)(Target& target, const std::u16string& name,
                          const std::u16string& value);
  using Row = std::pair<const char16_t*, Setter>;

  AttributeTable(std::initializer_list<Row> rows) {
    for (const Row& row : rows) rows_.emplace(row.first, row.second);
  }

  // Applies |value| through the row named |name|; false when there is none.
  bool Apply(Target& target, const std::u16string& name, const std::u16string& value) const {
    const auto row = rows_.find(name);
    if (row == rows_.end()) return false;
    row->second(target, name, value);
    return true;
  }

 private:
  std::unordered_map<std::u16string, Setter> rows_;
};

}  // namespace ui
