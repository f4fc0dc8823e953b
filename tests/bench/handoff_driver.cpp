// Serves one file through the download hand-off, exactly as the program
// does after a download (private folder, one-time address, sendfile), with
// curl as the default browser. Prints one JSON line: curl's size and time
// and this process's resident memory before and at its peak during the
// transfer.
//
//   pelt_handoff_bench FILE
//
// FILE is hard-linked into a private folder beside it, which the hand-off
// deletes at its end as it would a staged download; FILE itself stays.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "browser/hand_off.hpp"
#include "tests/fake/fake_platform.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelt;

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:"))
      return std::stol(line.substr(6));
  }
  return -1;
}

// The "default browser": curl fetching the address into nothing, on a
// thread of its own, as a browser would run beside the program.
class CurlBrowser final : public platform::Desktop {
 public:
  void set_program_icon(std::vector<platform::Image>) override {}
  void set_launcher_count(std::int64_t) override {}
  Status start_program(const std::vector<std::string>&) override { return fail("not here"); }
  Status open_with_default_handler(std::string_view address) override {
    const std::string command =
        "curl --silent --show-error --output /dev/null --write-out "
        "'%{http_code} %{size_download} %{time_total}' '" +
        std::string{address} + "'";
    fetch_ = std::thread{[this, command] {
      if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256] = {};
        const std::size_t count = std::fread(buffer, 1, sizeof buffer - 1, pipe);
        result_.assign(buffer, count);
        ::pclose(pipe);
      }
    }};
    return {};
  }
  std::string wait() {
    if (fetch_.joinable())
      fetch_.join();
    return result_;
  }

 private:
  std::thread fetch_;
  std::string result_;
};

class NoBoxes final : public platform::Dialogs {
 public:
  void post_message_box(std::string_view title, std::string_view text) override {
    message_box(title, text);
  }
  void message_box(std::string_view, std::string_view text) override {
    std::fprintf(stderr, "hand-off failed: %.*s\n", static_cast<int>(text.size()), text.data());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const fs::path file = fs::absolute(argv[1]);
  const fs::path folder = file.parent_path() / (".tmpBench" + std::to_string(::getpid()));
  fs::create_directory(folder);
  fs::create_hard_link(file, folder / "payload");

  testing::FakePlatform fake;
  CurlBrowser browser;
  NoBoxes boxes;
  auto base = fake.platform();
  platform::Platform platform{base.loop, base.windows, base.views,  boxes,
                              browser,   base.tray,    base.network};

  const long before = resident_kib();
  std::atomic<bool> serving{true};
  std::atomic<long> peak{before};
  std::thread sampler{[&] {
    while (serving) {
      peak = std::max(peak.load(), resident_kib());
      std::this_thread::sleep_for(std::chrono::milliseconds{2});
    }
  }};
  browser::serve_download(platform,
                          browser::StagedDownload{"bench.bin", browser::OwnedFolder{folder}});
  serving = false;
  sampler.join();
  const std::string curl = browser.wait();

  int status = 0;
  double size = 0;
  double seconds = 0;
  std::sscanf(curl.c_str(), "%d %lf %lf", &status, &size, &seconds);
  std::printf(
      "{\"status\": %d, \"bytes\": %.0f, \"seconds\": %.6f, \"rss_before_kib\": %ld, "
      "\"rss_peak_kib\": %ld}\n",
      status, size, seconds, before, peak.load());
  return status == 200 ? 0 : 1;
}
