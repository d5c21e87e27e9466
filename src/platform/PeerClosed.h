#pragma once

namespace quill {

class TSocket;

// True once the peer has closed or reset the connection and every byte it
// sent before has been read. Never waits.
bool peerClosed(const TSocket& socket);

}  // namespace quill
