#pragma once
// The lines the launcher's message trace writes for a message that reached
// its main window: "message <number> <wParam> <lParam>".

#include <cstdint>
#include <string>

inline std::string MessagePrefix(uint32_t message) {
  return "message " + std::to_string(message) + " ";
}

// |parameters|: the two parameters as the line shows them ("0 0").
inline std::string MessageLine(uint32_t message, const std::string& parameters) {
  return MessagePrefix(message) + parameters;
}
