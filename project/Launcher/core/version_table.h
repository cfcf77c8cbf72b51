#pragma once
// A version map held as one table: a record of 32 bytes per file (its name's
// place in one block of names, its size and its digest as 16 bytes) kept in
// name order, instead of a tree node, two strings and their allocations per
// file. A game's map of 100,000 files takes about 6 MB this way, a quarter
// of what a std::map of strings took and a tenth of a parsed JSON tree.
//
// It reads as the std::map<std::string, VersionEntry> it replaces: iteration
// in ascending byte order of the names, find, count, at, erase and
// operator[] for an assignment; an element is handed out by value (its name
// and entry made on access). A name set out of order is appended and the
// table is sorted at the next lookup; an erased record is skipped until the
// next sort drops it. Used on one thread at a time.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VersionEntry {
  std::string md5;   // 32 lower-case hexadecimal digits; the version text for "version"
  int64_t size = 0;

  bool operator==(const VersionEntry&) const = default;
};

class VersionTable {
 public:
  // An element as the map handed it out: the name and its entry.
  struct Item {
    std::string first;
    VersionEntry second;
  };

  class const_iterator {
   public:
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    using reference = Item;
    struct Arrow {
      Item item;
      const Item* operator->() const { return &item; }
    };

    const_iterator() = default;
    Item operator*() const { return table_->ItemAt(index_); }
    Arrow operator->() const { return Arrow{table_->ItemAt(index_)}; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    friend class VersionTable;
    const_iterator(const VersionTable* table, size_t index) : table_(table), index_(index) {}
    const VersionTable* table_ = nullptr;
    size_t index_ = 0;
  };
  using iterator = const_iterator;

  // What operator[] gives: assigning sets the entry; reading gives it (an
  // empty entry for a name the map lacks, which is not added).
  class EntryRef {
   public:
    EntryRef& operator=(const VersionEntry& entry) {
      table_->Set(name_, entry);
      return *this;
    }
    operator VersionEntry() const { return table_->Get(name_); }
    bool operator==(const VersionEntry& other) const { return table_->Get(name_) == other; }

   private:
    friend class VersionTable;
    EntryRef(VersionTable* table, std::string_view name) : table_(table), name_(name) {}
    VersionTable* table_;
    std::string name_;
  };

  VersionTable() = default;
  VersionTable(std::initializer_list<std::pair<std::string, VersionEntry>> items);

  bool empty() const { return size() == 0; }
  size_t size() const;
  // Empties the table and gives its memory back.
  void clear();

  const_iterator begin() const;
  const_iterator end() const;
  const_iterator find(std::string_view name) const;
  size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
  // The entry of |name|; throws std::out_of_range when there is none.
  VersionEntry at(std::string_view name) const;
  EntryRef operator[](std::string_view name) { return EntryRef(this, name); }
  size_t erase(std::string_view name);

  // Adds or replaces the entry of |name|.
  void Set(std::string_view name, const VersionEntry& entry);
  // The entry of |name|; an empty one when there is none.
  VersionEntry Get(std::string_view name) const;

  // For readers that add many names: appends without looking for the name
  // (SortUnique sorts them and finds names given twice).
  void Append(std::string_view name, const VersionEntry& entry);
  // Sorts what was appended; false when a name was appended twice (the
  // table is then sorted with both).
  bool SortUnique();
  // Gives back the room reserved for growth.
  void ShrinkToFit();
  // Makes room for |entries| records and |textBytes| of names and texts
  // (TextBytes of each), so that a reader that counted them first fills the
  // table without growing it: growing doubles the block of names and the
  // records, and the larger copy is held beside the smaller one.
  void Reserve(size_t entries, size_t textBytes);
  // The bytes the block of names keeps for |name| with |entry|: the name,
  // and the digest's text when it is no digest of 32 lower-case digits.
  static size_t TextBytes(std::string_view name, const VersionEntry& entry);
  // Adds or replaces the entry of |name| at its place in name order, moving
  // the records after it: for one name set into a large table in order,
  // which Set would append and leave to a sort (and its buffer of half the
  // records) at the next lookup.
  void SetInOrder(std::string_view name, const VersionEntry& entry);

  // Appends the element of |other| at |it| (a name after every name here).
  void AppendFrom(const VersionTable& other, const const_iterator& it);
  // The name at |it|, valid until the table changes.
  std::string_view NameAt(const const_iterator& it) const { return Name(records_[it.index_]); }
  // Whether two elements carry the same digest (the entries' md5 texts).
  bool SameDigest(const const_iterator& it, const VersionTable& other, const const_iterator& theirs) const;

  // The bytes the table holds (records and names), for the benchmarks.
  size_t MemoryBytes() const { return records_.capacity() * sizeof(Record) + names_.capacity(); }

  bool operator==(const VersionTable& other) const;

 private:
  struct Record {
    uint32_t name = 0;        // offset in names_
    uint32_t nameLength = 0;  // with the flags below
    int64_t size = 0;
    // A digest of 32 lower-case hex digits as 16 bytes; any other text
    // (the version) lies in names_ at the offset and length stored here.
    uint8_t md5[16] = {};
  };
  static constexpr uint32_t kTextMd5 = 1u << 31;
  static constexpr uint32_t kRemoved = 1u << 30;
  static constexpr uint32_t kLengthMask = kRemoved - 1;

  std::string_view Name(const Record& record) const {
    return std::string_view(names_).substr(record.name, record.nameLength & kLengthMask);
  }
  std::string Md5Text(const Record& record) const;
  Item ItemAt(size_t index) const;
  Record MakeRecord(std::string_view name, const VersionEntry& entry);
  void SetEntry(Record* record, const VersionEntry& entry);
  // Sets the entry of a record found by its name, an erased one again.
  void ReplaceEntry(Record* record, const VersionEntry& entry);
  // Sorts what was appended (the last of a name wins) and drops erased
  // records.
  void Normalize() const;
  size_t Lower(std::string_view name) const;
  size_t FirstLive(size_t index) const;

  mutable std::vector<Record> records_;
  mutable std::string names_;
  mutable bool sorted_ = true;
  mutable size_t removed_ = 0;
};
