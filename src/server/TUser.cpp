#include "server/TUser.h"

namespace quill {

TUser::TUser(std::shared_ptr<TSocketStream> userStream, std::uint64_t order)
    : stream(std::move(userStream)), order_(order) {}

void TUser::takeName(const std::string& nameBytes) {
  name = textFromLatin1(nameBytes);
  relayPrefix_ = nameBytes + ": ";
  phase_ = Phase::Chatting;
}

void TUser::leave(LeaveReason reason) {
  if (phase_ != Phase::Leaving) {
    phase_ = Phase::Leaving;
    leaveReason_ = reason;
  }
}

}  // namespace quill
