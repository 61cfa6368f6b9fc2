#pragma once

namespace velmora {

// Waits until socket (a descriptor as libpq's PQsocket gives it) is ready to read, or to write
// when forWriting, for at most timeoutMs. True when it is ready (or has failed: the next use says
// why); false when the time ran out. The one place of the platform's socket wait.
bool waitForSocket(int socket, bool forWriting, int timeoutMs);

}  // namespace velmora
