#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "base/result.hpp"

namespace pelt::browser {

using namespace std::chrono_literals;

// What one hand-off serves.
struct ServedFile {
  std::filesystem::path path;  // read afresh for every request
  std::string target;          // the one request target answered: "/" + token
  std::string disposition;     // the Content-Disposition value
};

enum class EndpointEnd {
  served,    // a GET of the target was written in full
  deadline,  // no such GET before the deadline
  failed,    // the server or the file failed; `error` says how
  stopped,   // the caller asked the endpoint to stop
};

struct EndpointOutcome {
  EndpointEnd end;
  std::string error;
};

struct EndpointLimits {
  // A transfer that is still running when the deadline passes may finish,
  // but only while it moves: this long without progress drops it.
  std::chrono::steady_clock::duration stall = 30s;
};

// A one-time HTTP/1.1 server on 127.0.0.1, on a port the system assigns.
//
// GET and HEAD of exactly `target` get status 200 with the file as an
// attachment (streamed from disk with sendfile; HEAD without the body);
// everything else gets an empty 404. Connections from processes of other
// users are closed unanswered. Connections are served side by side on
// the calling thread's event loop, so a slow or silent client holds up
// neither the others nor the deadline.
class Endpoint {
 public:
  static Result<std::unique_ptr<Endpoint>> listen();
  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  std::uint16_t port() const;

  // Serves until a GET is written in full, the deadline passes with no
  // transfer in progress, the server fails or `stop` is requested. Then it
  // stops listening and closes every connection. Call once.
  EndpointOutcome serve(const ServedFile& file, std::chrono::steady_clock::time_point deadline,
                        std::stop_token stop = {}, EndpointLimits limits = {});

  struct Server;  // the event loop and its connections; in the source only

 private:
  explicit Endpoint(std::unique_ptr<Server> server);
  std::unique_ptr<Server> server_;
};

}  // namespace pelt::browser
