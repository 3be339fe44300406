#pragma once

#include <cerrno>
#include <poll.h>

// After a read or write on file_descriptor has failed with errno: whether to
// make the call again. An interrupted call is made again; so is one on a
// descriptor that someone made non-blocking, once it is ready for `events`
// (POLLIN or POLLOUT), just as a blocking call would have waited. When the
// answer is no, errno still holds the failure of the call itself.
inline bool worth_retrying(int file_descriptor, short events)
{
    int const failure = errno;
    if (failure == EINTR)
        return true;
    if (failure != EAGAIN && failure != EWOULDBLOCK)
        return false;
    pollfd ready{file_descriptor, events, 0};
    if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
        return true;
    errno = failure;
    return false;
}
