#pragma once

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace pelt::app {

// Runs `work` on a short-lived thread with an 8 MiB stack and waits for it.
// Assembling the embedded configuration is the only work that needs it.
template <class T>
T run_on_config_thread(std::function<T()> work) {
  struct Job {
    std::function<T()> work;
    std::optional<T> result;
  } job{std::move(work), std::nullopt};

  constexpr std::size_t kStack = 8 * 1024 * 1024;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStack);
  pthread_t thread;
  const int created = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto& running = *static_cast<Job*>(data);
        running.result = running.work();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace pelt::app
