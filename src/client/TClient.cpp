#include "client/TClient.h"

namespace quill {

TClient::TClient(Console& /*console*/) {}

}  // namespace quill
