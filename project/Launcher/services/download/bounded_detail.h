// Makes a text that came from a server (an answer's body, a status line, a
// library's message about one) fit for an error box: printable characters
// only and at most a couple of hundred of them, so neither random bytes nor
// a whole answer ever reach the player.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t kMaxDetailCharacters = 200;
// Ends a text that was cut.
inline constexpr char kDetailCutMark[] = "...";

// |text| as UTF-8 with every character that does not print (a control
// character, a byte outside a valid UTF-8 sequence) replaced: white space by
// " ", anything else by "?". Longer than |maxCharacters| characters: the
// first |maxCharacters| followed by kDetailCutMark.
std::string BoundedDetail(std::string_view text, size_t maxCharacters = kMaxDetailCharacters);
