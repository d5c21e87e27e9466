#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace quill {

class Console;

inline constexpr std::int32_t kFallbackPort = 1234;
inline constexpr std::int32_t kLowestPort = 1;
inline constexpr std::int32_t kHighestPort = 65535;

inline constexpr char16_t kPortWarning[] = u"[WARNING] Infalid Port number... Reseting to 1234";

// The range test of a typed port: a value outside 1 to 65535 prints the
// warning line and gives 1234.
std::int32_t checkPortRange(std::int32_t value, Console& console);

// The typed text to the port used: conversion, then the range test.
inline std::int32_t portFromText(TextView typed, Console& console) { return checkPortRange(StrToInt(typed), console); }

}  // namespace quill
