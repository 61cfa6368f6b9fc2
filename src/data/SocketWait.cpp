/*
 * Wraps select() for one socket, so that readiness, a socket error and a failed call all return
 * true.
 */
#include "SocketWait.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#include <sys/select.h>
#endif

namespace velmora {

bool waitForSocket(int socket, bool forWriting, int timeoutMs)
{
    if (timeoutMs < 0)
        timeoutMs = 0;
    for (;;) {
        // select() overwrites its sets, so each retry after a signal builds them anew.
        fd_set set;
        FD_ZERO(&set);
#ifdef _WIN32
        FD_SET(static_cast<SOCKET>(socket), &set);
#else
        FD_SET(socket, &set);
#endif
        fd_set errors = set;
        // 2500 ms becomes 2 s and 500000 µs.
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        const int ready = select(socket + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr, &errors, &limit);
#ifndef _WIN32
        if (ready < 0 && errno == EINTR)
            continue;
#endif
        return ready != 0;
    }
}

}  // namespace velmora
