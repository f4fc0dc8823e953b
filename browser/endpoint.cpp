#include "browser/endpoint.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <optional>
#include <set>
#include <utility>

#include "base/os_error.hpp"
#include "browser/peer_owner.hpp"

namespace pelt::browser {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Requests carry no more than a line and a few headers; a browser's fit in
// well under this.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// A request body is read only to be thrown away, so that the connection
// stays usable and closing it does not reset the peer; bigger ones end the
// connection instead.
constexpr std::uint64_t kBodyLimit = 64 * 1024;

// One turn of the event loop sends at most this much, so that other
// connections and the timers get their turn during a big transfer.
constexpr std::size_t kBurst = 16 * 1024 * 1024;

// sendfile() to a connection the peer has closed raises SIGPIPE, which would
// end the whole program. The serving thread keeps it blocked, so the call
// fails with EPIPE instead, and throws away what became pending.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
  }
  ~SigpipeBlocked() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t previous_;
};

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~FileHandle() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Whether the client at the other end runs as this program's user. The
// address reaches the browser on its command line, which other users of the
// machine can read; the check keeps them from fetching the file with it.
bool from_this_user(const tcp::socket& socket) {
  error_code remote_error, local_error;
  const tcp::endpoint remote = socket.remote_endpoint(remote_error);
  const tcp::endpoint local = socket.local_endpoint(local_error);
  if (remote_error || local_error || !remote.address().is_v4() || !local.address().is_v4())
    return false;
  auto owner = loopback_client_owner({remote.address().to_v4().to_bytes(), remote.port()},
                                     {local.address().to_v4().to_bytes(), local.port()});
  return owner && *owner && **owner == ::geteuid();
}

class Session;

}  // namespace

// Everything lives on the thread that runs serve(): no locks.
struct Endpoint::Server {
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer deadline_timer{io};
  std::set<std::shared_ptr<Session>> sessions;

  const ServedFile* file = nullptr;
  EndpointLimits limits;
  bool deadline_passed = false;
  std::optional<EndpointOutcome> outcome;

  void accept();
  void on_deadline();
  void finish(EndpointOutcome ending);
  void closed(const std::shared_ptr<Session>& session);
  bool transfers_running() const;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Endpoint::Server& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), stall_timer_(server.io) {}

  void start() { read_request(); }

  bool transferring() const { return transferring_; }

  // The deadline has passed while this transfer runs: from now on it must
  // keep moving.
  void watch_for_stall() { arm_stall_timer(); }

  // Ends the connection. With `graceful`, what was written still reaches
  // the peer before the end of the stream.
  void close(bool graceful = false) {
    if (!socket_.is_open())
      return;
    error_code ignored;
    if (graceful)
      socket_.shutdown(tcp::socket::shutdown_send, ignored);
    stall_timer_.cancel();
    socket_.close(ignored);
    file_.reset();
  }

 private:
  void read_request() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    http::async_read(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](error_code error, std::size_t) { self->on_request(error); });
  }

  void on_request(error_code error) {
    if (server_.outcome)
      return;
    if (error) {  // the peer went away, or sent something that is not HTTP
      end();
      return;
    }
    const auto& request = parser_->get();
    keep_alive_ = request.keep_alive();
    version_ = request.version();
    const bool readable =
        request.method() == http::verb::get || request.method() == http::verb::head;
    // Byte for byte: no query, no other spelling of the same path.
    if (readable && request.target() == server_.file->target) {
      answer_file(request.method() == http::verb::head);
    } else {
      answer_not_found();
    }
  }

  void answer_not_found() {
    response_ = {};
    response_.result(http::status::not_found);
    response_.version(version_);
    response_.keep_alive(keep_alive_);
    response_.prepare_payload();
    serializer_.emplace(response_);
    http::async_write(
        socket_, *serializer_,
        [self = shared_from_this()](error_code error, std::size_t) { self->after_answer(error); });
  }

  void answer_file(bool head_only) {
    // Only a regular file is served; anything else in its place (a link, a
    // pipe that would block this thread) is refused.
    const int fd = ::open(server_.file->path.c_str(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      server_.finish({EndpointEnd::failed, base::os_error_text(errno)});
      return;
    }
    file_ = FileHandle{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      server_.finish({EndpointEnd::failed, base::os_error_text(errno)});
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      server_.finish({EndpointEnd::failed, base::os_error_text(EINVAL)});
      return;
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
    offset_ = 0;

    response_ = {};
    response_.result(http::status::ok);
    response_.version(version_);
    // These four, in this order; the framing follows.
    response_.set(http::field::content_disposition, server_.file->disposition);
    response_.set(http::field::content_type, "application/octet-stream");
    response_.set(http::field::cache_control, "no-store");
    response_.set("X-Content-Type-Options", "nosniff");
    response_.content_length(size_);
    response_.keep_alive(keep_alive_);
    serializer_.emplace(response_);

    if (head_only) {
      file_.reset();
      http::async_write_header(socket_, *serializer_,
                               [self = shared_from_this()](error_code error, std::size_t) {
                                 self->after_answer(error);
                               });
      return;
    }
    transferring_ = true;
    if (server_.deadline_passed)
      arm_stall_timer();
    http::async_write_header(socket_, *serializer_,
                             [self = shared_from_this()](error_code error, std::size_t) {
                               if (error) {
                                 self->end();
                                 return;
                               }
                               self->progress();
                               self->send_body();
                             });
  }

  void after_answer(error_code error) {
    if (server_.outcome)
      return;
    if (error || !keep_alive_) {
      end(/*graceful=*/!error);
      return;
    }
    read_request();
  }

  // Streams the rest of the file straight from the page cache into the
  // socket; nothing of it passes through this process's memory.
  void send_body() {
    if (server_.outcome)
      return;
    error_code ignored;
    socket_.native_non_blocking(true, ignored);
    std::size_t sent_this_turn = 0;
    while (offset_ < size_) {
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(size_ - offset_, kBurst - sent_this_turn));
      off_t position = static_cast<off_t>(offset_);
      const ssize_t sent = ::sendfile(socket_.native_handle(), file_.get(), &position, want);
      if (sent > 0) {
        offset_ += static_cast<std::uint64_t>(sent);
        sent_this_turn += static_cast<std::size_t>(sent);
        progress();
        if (sent_this_turn >= kBurst && offset_ < size_) {
          asio::post(server_.io, [self = shared_from_this()] { self->send_body(); });
          return;
        }
        continue;
      }
      if (sent < 0 && errno == EINTR)
        continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code error) {
          if (error) {
            self->end();
            return;
          }
          self->send_body();
        });
        return;
      }
      // The peer broke the connection (EPIPE, ECONNRESET), or the file got
      // shorter than the length already announced: this transfer failed.
      end();
      return;
    }
    file_.reset();
    transferring_ = false;
    server_.finish({EndpointEnd::served, {}});
  }

  void progress() {
    if (server_.deadline_passed)
      arm_stall_timer();
  }

  void arm_stall_timer() {
    stall_timer_.expires_after(server_.limits.stall);
    stall_timer_.async_wait([self = shared_from_this()](error_code error) {
      if (!error)
        self->end();
    });
  }

  void end(bool graceful = false) {
    close(graceful);
    transferring_ = false;
    server_.closed(shared_from_this());
  }

  Endpoint::Server& server_;
  tcp::socket socket_;
  asio::steady_timer stall_timer_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::empty_body> response_;
  std::optional<http::response_serializer<http::empty_body>> serializer_;
  unsigned version_ = 11;
  bool keep_alive_ = false;
  bool transferring_ = false;
  FileHandle file_;
  std::uint64_t size_ = 0;
  std::uint64_t offset_ = 0;
};

}  // namespace

void Endpoint::Server::accept() {
  acceptor.async_accept([this](error_code error, tcp::socket socket) {
    if (outcome || error == asio::error::operation_aborted)
      return;
    if (error == asio::error::connection_aborted) {  // gone before we took it
      accept();
      return;
    }
    if (error) {
      finish({EndpointEnd::failed, error.message()});
      return;
    }
    if (!from_this_user(socket)) {
      error_code ignored;
      socket.close(ignored);
      accept();
      return;
    }
    auto session = std::make_shared<Session>(*this, std::move(socket));
    sessions.insert(session);
    session->start();
    accept();
  });
}

bool Endpoint::Server::transfers_running() const {
  for (const auto& session : sessions) {
    if (session->transferring())
      return true;
  }
  return false;
}

void Endpoint::Server::on_deadline() {
  deadline_passed = true;
  error_code ignored;
  acceptor.close(ignored);
  // Waiting connections go now; a transfer in progress may still complete.
  for (auto it = sessions.begin(); it != sessions.end();) {
    if ((*it)->transferring()) {
      (*it)->watch_for_stall();
      ++it;
    } else {
      (*it)->close();
      it = sessions.erase(it);
    }
  }
  if (!transfers_running())
    finish({EndpointEnd::deadline, {}});
}

void Endpoint::Server::closed(const std::shared_ptr<Session>& session) {
  sessions.erase(session);
  if (!outcome && deadline_passed && !transfers_running())
    finish({EndpointEnd::deadline, {}});
}

void Endpoint::Server::finish(EndpointOutcome ending) {
  if (outcome)
    return;
  const bool served = ending.end == EndpointEnd::served;
  outcome = std::move(ending);
  error_code ignored;
  acceptor.close(ignored);
  deadline_timer.cancel();
  // Closing cancels every pending operation; once their handlers have run
  // the event loop has no work left and serve() returns.
  for (const auto& session : sessions) session->close(/*graceful=*/served);
  sessions.clear();
}

Endpoint::Endpoint(std::unique_ptr<Server> server) : server_(std::move(server)) {}

Endpoint::~Endpoint() = default;

Result<std::unique_ptr<Endpoint>> Endpoint::listen() {
  auto server = std::make_unique<Server>();
  const tcp::endpoint loopback{asio::ip::address_v4::loopback(), 0};
  error_code error;
  server->acceptor.open(loopback.protocol(), error);
  if (!error)
    server->acceptor.bind(loopback, error);
  if (!error)
    server->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error)
    return fail(error.message());
  return std::unique_ptr<Endpoint>(new Endpoint(std::move(server)));
}

std::uint16_t Endpoint::port() const {
  error_code ignored;
  return server_->acceptor.local_endpoint(ignored).port();
}

EndpointOutcome Endpoint::serve(const ServedFile& file,
                                std::chrono::steady_clock::time_point deadline,
                                std::stop_token stop, EndpointLimits limits) {
  Server& s = *server_;
  if (s.outcome)
    return *s.outcome;
  const SigpipeBlocked sigpipe;
  s.file = &file;
  s.limits = limits;

  s.deadline_timer.expires_at(deadline);
  s.deadline_timer.async_wait([&s](error_code error) {
    if (!error && !s.outcome)
      s.on_deadline();
  });
  s.accept();
  // Called on the thread that asks for the stop; the loop does the rest.
  std::stop_callback on_stop{stop, [&s] {
                               asio::post(s.io, [&s] { s.finish({EndpointEnd::stopped, {}}); });
                             }};
  s.io.run();
  if (!s.outcome)
    s.finish({EndpointEnd::failed, "the server stopped unexpectedly"});
  return *s.outcome;
}

}  // namespace pelt::browser
