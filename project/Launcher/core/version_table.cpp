/*
 * Keeps a name-to-entry map as one vector of fixed-size records plus one shared text block
 * (names_), which holds each name and any digest that is not 32 lower-case hex digits. A write
 * either replaces a record found by binary search or appends one; an append that breaks name order
 * clears sorted_. Every read goes through Normalize first, which sorts, keeps the last record of
 * each name and drops erased ones. While the table is in order, erase only flags a record and
 * counts it in removed_, and iteration skips flagged records through FirstLive.
 */
#include "project/Launcher/core/version_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Anything outside '0'-'9' and 'a'-'f' gives -1, so a digest written with 'A'-'F' fails PackDigest
// and is stored as text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper-case digits are kept as text, as given
}

// 32 lower-case hex digits as 16 bytes; false for any other text.
bool PackDigest(std::string_view text, uint8_t* out) {
  if (text.size() != 32) return false;
  for (size_t i = 0; i < 16; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // The pair "d4" gives 13 << 4 | 4 = 212 (0xd4).
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace

VersionTable::VersionTable(std::initializer_list<std::pair<std::string, VersionEntry>> items) {
  // Each item goes through Set, so when a name is given twice the later entry is the one kept.
  for (const auto& [name, entry] : items) Set(name, entry);
}

VersionTable::const_iterator& VersionTable::const_iterator::operator++() {
  // This skips erased records; past the last live record it returns records_.size(), which
  // compares equal to end().
  index_ = table_->FirstLive(index_ + 1);
  return *this;
}

size_t VersionTable::size() const {
  Normalize();
  // Normalize returns at once on a table in order, so flagged records may still sit in records_
  // and are subtracted here.
  return records_.size() - removed_;
}

void VersionTable::clear() {
  // Swapping with empty containers releases their capacity, which clear() on the vector would
  // keep.
  std::vector<Record>().swap(records_);
  std::string().swap(names_);
  sorted_ = true;
  removed_ = 0;
}

VersionTable::const_iterator VersionTable::begin() const {
  Normalize();
  return const_iterator(this, FirstLive(0));
}

VersionTable::const_iterator VersionTable::end() const {
  Normalize();
  return const_iterator(this, records_.size());
}

VersionTable::const_iterator VersionTable::find(std::string_view name) const {
  Normalize();
  // Lower's binary search relies on the order Normalize leaves; a flagged record with the same
  // name counts as absent.
  const size_t at = Lower(name);
  if (at < records_.size() && Name(records_[at]) == name && !(records_[at].nameLength & kRemoved))
    return const_iterator(this, at);
  return end();
}

VersionEntry VersionTable::at(std::string_view name) const {
  const const_iterator it = find(name);
  if (it == end()) throw std::out_of_range("no such name in the version map");
  return (*it).second;
}

size_t VersionTable::erase(std::string_view name) {
  const const_iterator it = find(name);
  if (it == end()) return 0;
  // The record is only flagged, so the table stays in order; a later Set of this name revives the
  // record through ReplaceEntry.
  records_[it.index_].nameLength |= kRemoved;
  ++removed_;
  return 1;
}

void VersionTable::Set(std::string_view name, const VersionEntry& entry) {
  // A name after the last one is appended in order. An equal name is replaced in place. Any other
  // name is appended and the table marked unsorted: with "a","c", Set("b") lands after "c", and
  // the next read sorts it. Once the table is unsorted, every Set appends, and Normalize later
  // keeps the last write.
  if (sorted_ && !records_.empty()) {
    const std::string_view last = Name(records_.back());
    if (name <= last) {
      const size_t at = Lower(name);
      if (at < records_.size() && Name(records_[at]) == name) {
        ReplaceEntry(&records_[at], entry);
        return;
      }
      sorted_ = false;
    }
  }
  records_.push_back(MakeRecord(name, entry));
}

VersionEntry VersionTable::Get(std::string_view name) const {
  const const_iterator it = find(name);
  return it == end() ? VersionEntry() : (*it).second;
}

void VersionTable::Append(std::string_view name, const VersionEntry& entry) {
  // "<=" also catches a name equal to the last one, so a repeat always leads to a sort and to
  // SortUnique's duplicate check.
  if (sorted_ && !records_.empty() && name <= Name(records_.back())) sorted_ = false;
  records_.push_back(MakeRecord(name, entry));
}

bool VersionTable::SortUnique() {
  if (!sorted_) {
    std::stable_sort(records_.begin(), records_.end(),
                     [this](const Record& a, const Record& b) { return Name(a) < Name(b); });
    sorted_ = true;
  }
  // After the sort, a name given twice sits in adjacent records; flagged records take part in this
  // check too.
  for (size_t i = 1; i < records_.size(); ++i) {
    if (Name(records_[i - 1]) == Name(records_[i])) return false;
  }
  return true;
}

void VersionTable::ShrinkToFit() {
  records_.shrink_to_fit();
  names_.shrink_to_fit();
}

void VersionTable::Reserve(size_t entries, size_t textBytes) {
  records_.reserve(entries);
  names_.reserve(textBytes);
}

size_t VersionTable::TextBytes(std::string_view name, const VersionEntry& entry) {
  uint8_t digest[16];
  // A 32-digit lower-case digest lives inside the record and costs no text. A version text such as
  // "1.2.3" adds 5 bytes to the name's length.
  return name.size() + (PackDigest(entry.md5, digest) ? 0 : entry.md5.size());
}

void VersionTable::SetInOrder(std::string_view name, const VersionEntry& entry) {
  // Normalize first, so the index from Lower is a real position in name order and inserting there
  // keeps sorted_ true.
  Normalize();
  const size_t at = Lower(name);
  if (at < records_.size() && Name(records_[at]) == name) {
    ReplaceEntry(&records_[at], entry);
    return;
  }
  const Record record = MakeRecord(name, entry);
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(at), record);
}

void VersionTable::AppendFrom(const VersionTable& other, const const_iterator& it) {
  const Record& source = other.records_[it.index_];
  // The copied record still points into other.names_, so its name, and any text digest, are
  // appended here and the offsets rewritten.
  Record record = source;
  record.name = static_cast<uint32_t>(names_.size());
  names_.append(other.Name(source));
  // The erased flag is cleared, while kTextMd5 is kept so that the rewritten offset and length are
  // read as text.
  record.nameLength &= ~kRemoved;
  if (source.nameLength & kTextMd5) {
    const std::string text = other.Md5Text(source);
    const auto offset = static_cast<uint32_t>(names_.size());
    const auto length = static_cast<uint32_t>(text.size());
    names_.append(text);
    std::memcpy(record.md5, &offset, sizeof offset);
    std::memcpy(record.md5 + sizeof offset, &length, sizeof length);
  }
  if (sorted_ && !records_.empty() && Name(record) <= Name(records_.back())) sorted_ = false;
  records_.push_back(record);
}

bool VersionTable::SameDigest(const const_iterator& it, const VersionTable& other,
                              const const_iterator& theirs) const {
  const Record& mine = records_[it.index_];
  const Record& their = other.records_[theirs.index_];
  // A digest is stored as text only when it cannot be packed. Two packed digests therefore compare
  // by their 16 bytes, and any text case compares by its text.
  if (!(mine.nameLength & kTextMd5) && !(their.nameLength & kTextMd5))
    return std::memcmp(mine.md5, their.md5, sizeof mine.md5) == 0;
  return Md5Text(mine) == other.Md5Text(their);
}

bool VersionTable::operator==(const VersionTable& other) const {
  if (size() != other.size()) return false;
  // Both tables iterate in name order and have equal live counts, so b ends together with a.
  for (const_iterator a = begin(), b = other.begin(); a != end(); ++a, ++b) {
    const Item x = *a;
    const Item y = *b;
    if (x.first != y.first || !(x.second == y.second)) return false;
  }
  return true;
}

std::string VersionTable::Md5Text(const Record& record) const {
  if (record.nameLength & kTextMd5) {
    uint32_t offset = 0;
    uint32_t length = 0;
    // For a text digest, the first 4 bytes of md5 hold its offset in names_ and the next 4 hold
    // its length.
    std::memcpy(&offset, record.md5, sizeof offset);
    std::memcpy(&length, record.md5 + sizeof offset, sizeof length);
    return names_.substr(offset, length);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (size_t i = 0; i < 16; ++i) {
    // Packed bytes are rebuilt as lower-case digits, so 0xd4 gives "d4".
    text[2 * i] = kDigits[record.md5[i] >> 4];
    text[2 * i + 1] = kDigits[record.md5[i] & 15];
  }
  return text;
}

VersionTable::Item VersionTable::ItemAt(size_t index) const {
  const Record& record = records_[index];
  return Item{std::string(Name(record)), VersionEntry{Md5Text(record), record.size}};
}

VersionTable::Record VersionTable::MakeRecord(std::string_view name, const VersionEntry& entry) {
  Record record;
  record.name = static_cast<uint32_t>(names_.size());
  // The length is masked to 30 bits so it can never set the flag bits; a new record starts with no
  // flags.
  record.nameLength = static_cast<uint32_t>(name.size()) & kLengthMask;
  names_.append(name);
  SetEntry(&record, entry);
  return record;
}

void VersionTable::SetEntry(Record* record, const VersionEntry& entry) {
  record->size = entry.size;
  if (PackDigest(entry.md5, record->md5)) {
    // This clears the text flag that a replaced entry may have had.
    record->nameLength &= ~kTextMd5;
    return;
  }
  record->nameLength |= kTextMd5;
  const auto offset = static_cast<uint32_t>(names_.size());
  const auto length = static_cast<uint32_t>(entry.md5.size());
  // Text from an earlier entry of this record stays in names_; only clear releases it.
  names_.append(entry.md5);
  std::memcpy(record->md5, &offset, sizeof offset);
  std::memcpy(record->md5 + sizeof offset, &length, sizeof length);
}

void VersionTable::ReplaceEntry(Record* record, const VersionEntry& entry) {
  // Replacing an erased record makes it live again, so it leaves the removed_ count.
  if (record->nameLength & kRemoved) {
    record->nameLength &= ~kRemoved;
    --removed_;
  }
  SetEntry(record, entry);
}

void VersionTable::Normalize() const {
  // Erased records stay (skipped) while the table is in order: dropping
  // them at each erase would move the whole table every time.
  if (sorted_) return;
  // The stable sort keeps equal names in write order, so the last record of each run is the one
  // written last.
  std::stable_sort(records_.begin(), records_.end(),
                   [this](const Record& a, const Record& b) { return Name(a) < Name(b); });
  // The last record of a name is the one set last; erased ones go.
  size_t kept = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    // Records "a"(old), "a"(new), "b"(erased) leave only the new "a".
    const bool overwritten = i + 1 < records_.size() && Name(records_[i]) == Name(records_[i + 1]);
    if (overwritten || (records_[i].nameLength & kRemoved)) continue;
    records_[kept++] = records_[i];
  }
  records_.resize(kept);
  sorted_ = true;
  // No flagged record remains after this pass, so removed_ restarts at zero.
  removed_ = 0;
}

size_t VersionTable::Lower(std::string_view name) const {
  const auto it = std::lower_bound(records_.begin(), records_.end(), name,
                                   [this](const Record& r, std::string_view n) { return Name(r) < n; });
  return static_cast<size_t>(it - records_.begin());
}

size_t VersionTable::FirstLive(size_t index) const {
  while (index < records_.size() && (records_[index].nameLength & kRemoved)) ++index;
  return index;
}
