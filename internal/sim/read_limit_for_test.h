#pragma once

// Test helper: blocking reads on a socket give up after ten seconds, so a reply that never
// comes fails the test instead of hanging it.

#include <utility>  // Boost 1.74 under C++20 needs it before the Asio headers.

#include <boost/asio/ip/tcp.hpp>

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/time.h>
#endif

namespace kelvo::sim::testing {

inline void LimitReads(boost::asio::ip::tcp::socket& socket) {
#ifdef _WIN32
  const DWORD limit = 10000;  // milliseconds
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO,
               reinterpret_cast<const char*>(&limit), sizeof limit);
#else
  const timeval limit{10, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
#endif
}

}  // namespace kelvo::sim::testing
