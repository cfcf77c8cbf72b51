// A child program for the thread probe's test: starts the number of threads
// given as its argument, each of which marks that it ran, and joins them.
// Exits 0 when every start succeeded, left errno as it was and every thread
// ran; 1 otherwise.

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<int> ran{0};

void* MarkRan(void*) {
  ran.fetch_add(1);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 0;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    pthread_t thread;
    errno = ENOTTY;
    if (pthread_create(&thread, nullptr, MarkRan, nullptr) != 0) return 1;
    ok = ok && errno == ENOTTY;
    pthread_join(thread, nullptr);
  }
  return ok && ran.load() == count ? 0 : 1;
}
