#pragma once
// A list of file names in one block of text with the end of each: about 30
// bytes a name of a game's files, where a vector of strings took 60 to 70
// and an allocation each. The apply list of a 100,000-file update holds one.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class NameList {
 public:
  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    using reference = std::string_view;
    using pointer = void;

    const_iterator() = default;
    std::string_view operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }

   private:
    friend class NameList;
    const_iterator(const NameList* list, size_t index) : list_(list), index_(index) {}
    const NameList* list_ = nullptr;
    size_t index_ = 0;
  };

  NameList() = default;
  NameList(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) push_back(name);
  }

  void push_back(std::string_view name) {
    text_.append(name);
    ends_.push_back(text_.size());
  }
  std::string_view operator[](size_t index) const {
    const size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(text_).substr(begin, ends_[index] - begin);
  }
  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Empties the list and gives its memory back.
  void clear() {
    std::string().swap(text_);
    std::vector<size_t>().swap(ends_);
  }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, ends_.size()); }

  bool operator==(const NameList& other) const { return ends_ == other.ends_ && text_ == other.text_; }
  bool operator==(const std::vector<std::string>& names) const {
    if (names.size() != size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] != (*this)[i]) return false;
    }
    return true;
  }

 private:
  std::string text_;
  std::vector<size_t> ends_;
};
