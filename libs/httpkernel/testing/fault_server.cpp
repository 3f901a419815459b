/*
 * Runs a small HTTP server on a loopback port for tests. One thread accepts connections and starts
 * a worker for each; the worker reads a request head, records it and hands the connection to the
 * test's script. The stop flag is polled by all these loops, while one mutex guards the recorded
 * requests and the list of open sockets. The destructor relies on both to end the threads in
 * order.
 */
#include "libs/httpkernel/testing/fault_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace httpkernel::testing {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

bool FaultConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the client into an error return instead of a SIGPIPE that would end the test process.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool FaultConnection::SendHead(int status, long long contentLength, std::string_view extraHeaders) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  // With a negative length the header is left out, and the client can tell the body's end only
  // from the connection closing.
  if (contentLength >= 0) head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
  head += extraHeaders;
  head += "Connection: close\r\n\r\n";
  return Send(head);
}

bool FaultConnection::Pause(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Sleeping in 5 ms slices lets a long pause notice the stop flag quickly.
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_.load()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return !stopping_.load();
}

FaultServer::FaultServer(Script script) : script_(std::move(script)) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address has port 0, so the system picks a free port and getsockname reads it back. On
  // failure `listener_` stays -1 and running() is false.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(address.sin_port);
  // Started last, because Accept reads `listener_`.
  acceptor_ = std::thread([this] { Accept(); });
}

FaultServer::~FaultServer() {
  // The order matters: once the acceptor is joined, no connection or worker can be added. The
  // shutdowns then wake workers blocked on a socket. The joins run without the lock, since a
  // finishing worker takes it to remove its socket.
  stopping_.store(true);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard guard(lock_);
    for (int fd : open_) shutdown(fd, SHUT_RDWR);
  }
  for (std::thread& worker : workers_) worker.join();
  if (listener_ >= 0) close(listener_);
}

std::vector<Request> FaultServer::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void FaultServer::Accept() {
  while (!stopping_.load()) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 20 ms time-out bounds how long a stop request goes unseen.
    if (poll(&waiting, 1, 20) <= 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard guard(lock_);
    open_.push_back(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void FaultServer::Serve(int fd) {
  std::string head;
  char buffer[4096];
  // Reads up to the blank line that ends the head, giving up at 64 KiB, when the client closes or
  // when the server stops.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping_.load()) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 20) <= 0) continue;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  Request request;
  const std::size_t lineEnd = head.find("\r\n");
  // A connection that never sent a full line is closed without being recorded, and the script
  // isn't run.
  if (lineEnd != std::string::npos) {
    const std::string line = head.substr(0, lineEnd);
    const std::size_t space = line.find(' ');
    const std::size_t second = line.find(' ', space + 1);
    request.method = line.substr(0, space);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is 2 characters from offset 4.
    if (space != std::string::npos) request.path = line.substr(space + 1, second - space - 1);
    for (std::size_t at = lineEnd + 2; at < head.size();) {
      const std::size_t end = head.find("\r\n", at);
      if (end == std::string::npos || end == at) break;
      const std::string header = head.substr(at, end - at);
      const std::size_t colon = header.find(':');
      if (colon != std::string::npos)
        request.headers[Lower(Trim(header.substr(0, colon)))] = Trim(header.substr(colon + 1));
      at = end + 2;
    }
    {
      std::lock_guard guard(lock_);
      request.index = static_cast<int>(requests_.size());
      requests_.push_back(request);
    }
    FaultConnection connection(fd, stopping_);
    // Runs without the lock, so a slow script doesn't hold up other connections.
    script_(request, connection);
  }
  {
    std::lock_guard guard(lock_);
    // Removed before the close: the system may reuse the number at once, and the destructor would
    // then shut down a foreign socket.
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

std::string PatternBytes(std::size_t size, unsigned seed) {
  std::string body(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; ++i) {
    // A linear congruential generator, wrapping modulo 2^32. The top byte is taken because the low
    // bits of such a generator repeat after short periods. The same size and seed give the same
    // body.
    state = state * 1664525u + 1013904223u;
    body[i] = static_cast<char>(state >> 24);
  }
  return body;
}

}  // namespace httpkernel::testing
