#pragma once

// A deliberately plain HTTP client for the endpoint tests: it writes the
// request bytes it is given and reads the response as raw text, so a test
// sees the status line and the headers exactly as they came, in order.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelt::browser::testing {

struct Reply {
  int status = 0;
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key.size() == name.size() &&
          std::equal(key.begin(), key.end(), name.begin(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return value;
    }
    return std::nullopt;
  }
};

// "http://127.0.0.1:<port><target>" taken apart.
inline std::uint16_t port_of(const std::string& address) {
  const auto colon = address.find(':', 7);
  return static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1)));
}
inline std::string target_of(const std::string& address) {
  return address.substr(address.find('/', 7));
}

class Connection {
 public:
  explicit Connection(std::uint16_t port) : socket_(io_) {
    socket_.connect({boost::asio::ip::address_v4::loopback(), port});
  }

  void send(std::string_view raw) { boost::asio::write(socket_, boost::asio::buffer(raw)); }

  // Reads one response. A HEAD response has no body, whatever its length
  // says. With `stop_after`, stops once that many body bytes have come.
  Reply receive(bool head = false, std::optional<std::size_t> stop_after = std::nullopt) {
    Reply reply;
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) read_some();
    std::string head_text = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);

    std::size_t line_end = head_text.find("\r\n");
    reply.status_line = head_text.substr(0, line_end);
    reply.status = std::stoi(reply.status_line.substr(9, 3));
    while (line_end != std::string::npos) {
      const std::size_t start = line_end + 2;
      line_end = head_text.find("\r\n", start);
      const std::string line = head_text.substr(start, line_end - start);
      const std::size_t colon = line.find(':');
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      reply.headers.emplace_back(line.substr(0, colon), value);
    }
    if (head)
      return reply;
    std::size_t length = std::stoull(reply.header("Content-Length").value_or("0"));
    if (stop_after)
      length = std::min(length, *stop_after);
    while (buffer_.size() < length) read_some();
    reply.body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    return reply;
  }

  // The next `count` bytes of the stream, or fewer when it ends first.
  std::string read(std::size_t count) {
    boost::system::error_code error;
    while (buffer_.size() < count && !error) {
      char chunk[64 * 1024];
      buffer_.append(chunk, socket_.read_some(boost::asio::buffer(chunk), error));
    }
    std::string bytes = buffer_.substr(0, count);
    buffer_.erase(0, bytes.size());
    return bytes;
  }

  // True when the server has ended the connection.
  bool closed_by_server() {
    boost::system::error_code error;
    char byte;
    socket_.read_some(boost::asio::buffer(&byte, 1), error);
    return error == boost::asio::error::eof || error == boost::asio::error::connection_reset;
  }

  void close() {
    boost::system::error_code ignored;
    socket_.close(ignored);
  }

  boost::asio::ip::tcp::socket& socket() { return socket_; }

 private:
  void read_some() {
    char chunk[64 * 1024];
    const std::size_t count = socket_.read_some(boost::asio::buffer(chunk));
    buffer_.append(chunk, count);
  }

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  std::string buffer_;
};

// Whether anything listens on `port` of 127.0.0.1.
inline bool listening(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, error);
  return !error;
}

// A request with the given method, target, extra header lines (each ending
// in CRLF) and body.
inline std::string get_request(const std::string& target, std::string_view method = "GET",
                               std::string_view headers = "", std::string_view body = "") {
  return std::string{method} + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
         std::string{headers} + "\r\n" + std::string{body};
}

}  // namespace pelt::browser::testing
