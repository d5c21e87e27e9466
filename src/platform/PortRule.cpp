#include "platform/PortRule.h"

#include "platform/Console.h"

namespace quill {

std::int32_t checkPortRange(std::int32_t value, Console& console) {
  if (value < kLowestPort || value > kHighestPort) {
    console.print(kPortWarning);
    return kFallbackPort;
  }
  return value;
}

}  // namespace quill
