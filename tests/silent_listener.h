// A loopback address where nothing answers a connection attempt: a listener that never accepts,
// its backlog filled by connections of our own. Further attempts stay half-open (the kernel
// drops their handshake) until the client gives up, as with a processor that is switched off.
// Everything stays on 127.0.0.1.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace dsp::test {

class SilentListener {
 public:
  SilentListener() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 ||
        ::listen(listen_, 0) < 0)
      return;
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Fill the backlog: connect until an attempt no longer completes.
    for (int i = 0; i < 64; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      fillers_.push_back(fd);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) continue;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 200) == 0) {
        ready_ = true;  // this one hangs: so will the next
        return;
      }
    }
  }
  ~SilentListener() {
    for (int fd : fillers_) ::close(fd);
    if (listen_ >= 0) ::close(listen_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  // False when the backlog could not be filled (the test cannot run as meant).
  bool Ready() const { return ready_; }
  uint16_t Port() const { return port_; }

 private:
  int listen_ = -1;
  uint16_t port_ = 0;
  bool ready_ = false;
  std::vector<int> fillers_;
};

}  // namespace dsp::test
