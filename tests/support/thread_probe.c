/* The thread probe: preloaded (LD_PRELOAD) into every process a test starts,
 * it notes each of our own programs that starts a thread, so that the test
 * run can tell which tests need the ThreadSanitizer build (a process with one
 * thread cannot race). On a process's first pthread_create it appends one
 * line, "<test name>\t<executable>\n", to the file named by
 * LAUNCHER_THREAD_PROBE; the test's name comes from
 * LAUNCHER_THREAD_PROBE_TEST. The system's programs (those under /usr,
 * /bin, /sbin and /lib: the X server, the window manager, the browser engine,
 * shells) are not ours and are not noted; ours run from the build tree or
 * from the folders a test copies them to.
 *
 * The probe must change nothing a test can see: it starts no thread, keeps
 * errno, allocates nothing, holds a descriptor only for the one write, and
 * leaves the environment as it found it. It is built without sanitizers,
 * since it is loaded into programs that have none. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static atomic_int noted;

static int is_system_program(const char* path) {
  static const char* const roots[] = {"/usr/", "/bin/", "/sbin/", "/lib"};
  for (size_t i = 0; i < sizeof roots / sizeof roots[0]; ++i)
    if (strncmp(path, roots[i], strlen(roots[i])) == 0) return 1;
  return 0;
}

/* Appends text[0..length) to the line being built in line[0..*used), as far
 * as it fits. */
static void append(char* line, size_t capacity, size_t* used, const char* text, size_t length) {
  if (length > capacity - *used) length = capacity - *used;
  memcpy(line + *used, text, length);
  *used += length;
}

static void note_this_process(void) {
  const char* file = getenv("LAUNCHER_THREAD_PROBE");
  if (file == NULL || *file == '\0') return;
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return;
  exe[length] = '\0';
  if (is_system_program(exe)) return;
  const char* test = getenv("LAUNCHER_THREAD_PROBE_TEST");
  if (test == NULL) test = "";
  /* One write of the whole line with O_APPEND: lines of processes that start
   * threads at the same moment never interleave. */
  char line[8192];
  size_t used = 0;
  append(line, sizeof line - 1, &used, test, strlen(test));
  append(line, sizeof line - 1, &used, "\t", 1);
  append(line, sizeof line - 1, &used, exe, (size_t)length);
  line[used++] = '\n';
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line, used);
  (void)written;
  close(fd);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                   void* arg) {
  static create_fn next_create;
  if (next_create == NULL) next_create = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  if (next_create == NULL) return EAGAIN;
  /* A process is noted once; a child forked after the note is the same
   * program in the same test, already noted. */
  if (atomic_exchange(&noted, 1) == 0) {
    const int saved = errno;
    note_this_process();
    errno = saved;
  }
  return next_create(thread, attr, start, arg);
}
