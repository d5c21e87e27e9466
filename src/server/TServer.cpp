#include "server/TServer.h"

namespace quill {

TServer::TServer(Console& /*console*/) {}

}  // namespace quill
