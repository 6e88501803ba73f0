/* The bare file protocol with its syncs grouped as the server groups them,
 * as plain as it can be written: the drain benchmark's baseline. Given a
 * folder and the names of requests written there as NAME.tmp, it renames
 * every one to NAME.req (its clock starts at the first rename, as the
 * server's drain does), then serves them in batches of up to 50: each
 * renamed to NAME.hld, read and written over in place; the batch's holds
 * synced together on eight threads; each answer written as NAME.qvh; the
 * answers synced together; each hold deleted and each answer renamed to
 * NAME.ans. Last it reads every answer and checks it against the training
 * rule (an even last digit of the amount is approved). It prints the seconds
 * from the first rename to the last answer read and the number of wrong or
 * missing answers.
 *
 *   bench_bare_grouped_protocol FOLDER NAME...
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kBatch = 50, kSyncThreads = 8, kLine = 4096 };

static const char kApproved[] = "\"YTRNING\"\r\n";
static const char kDeclined[] = "\"N Decline training transaction\"\r\n";

static int g_fds[kBatch];
static int g_count;
static int g_next;
static int g_failed;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

static void *SyncSome(void *unused) {
  (void)unused;
  for (;;) {
    pthread_mutex_lock(&g_lock);
    const int i = g_next++;
    pthread_mutex_unlock(&g_lock);
    if (i >= g_count) return NULL;
    if (fsync(g_fds[i]) != 0) g_failed = 1;
    close(g_fds[i]);
  }
}

/* Syncs and closes the first `count` files of g_fds, on eight threads at once. */
static void SyncAll(int count) {
  pthread_t threads[kSyncThreads];
  g_count = count;
  g_next = 0;
  for (int t = 0; t < kSyncThreads; ++t) pthread_create(&threads[t], NULL, SyncSome, NULL);
  for (int t = 0; t < kSyncThreads; ++t) pthread_join(threads[t], NULL);
}

static void PathOf(char *path, const char *folder, const char *name, const char *extension) {
  snprintf(path, kLine, "%s/%s%s", folder, name, extension);
}

/* The training answer to a request line: its sixth field is the amount. */
static const char *AnswerTo(const char *line) {
  const char *field = line;
  for (int i = 0; i < 5 && field != NULL; ++i) {
    field = strchr(field, ',');
    if (field != NULL) ++field;
  }
  if (field == NULL) return kDeclined;
  const char *end = field;
  while (*end != ',' && *end != '\0') ++end;
  return end > field && (end[-1] - '0') % 2 == 0 ? kApproved : kDeclined;
}

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s FOLDER NAME...\n", argv[0]);
    return 2;
  }
  const char *folder = argv[1];
  char **names = argv + 2;
  const int total = argc - 2;
  char from[kLine], to[kLine], line[kLine];
  const char **answers = calloc((size_t)total, sizeof *answers);
  if (answers == NULL) return 2;
  const double begin = Now();
  for (int i = 0; i < total; ++i) {
    PathOf(from, folder, names[i], ".tmp");
    PathOf(to, folder, names[i], ".req");
    if (rename(from, to) != 0) return 2;
  }
  for (int first = 0; first < total; first += kBatch) {
    const int count = total - first < kBatch ? total - first : kBatch;
    for (int i = 0; i < count; ++i) {
      PathOf(from, folder, names[first + i], ".req");
      PathOf(to, folder, names[first + i], ".hld");
      if (rename(from, to) != 0) return 2;
      const int fd = open(to, O_RDWR | O_CLOEXEC);
      const ssize_t n = fd < 0 ? -1 : read(fd, line, sizeof line - 1);
      if (n < 0 || pwrite(fd, line, (size_t)n, 0) != n) return 2;
      line[n] = '\0';
      answers[first + i] = AnswerTo(line);
      g_fds[i] = fd;
    }
    SyncAll(count);
    for (int i = 0; i < count; ++i) {
      PathOf(to, folder, names[first + i], ".qvh");
      const int fd = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      const size_t size = strlen(answers[first + i]);
      if (fd < 0 || write(fd, answers[first + i], size) != (ssize_t)size) return 2;
      g_fds[i] = fd;
    }
    SyncAll(count);
    if (g_failed) return 2;
    for (int i = 0; i < count; ++i) {
      PathOf(from, folder, names[first + i], ".hld");
      unlink(from);
      PathOf(from, folder, names[first + i], ".qvh");
      PathOf(to, folder, names[first + i], ".ans");
      if (rename(from, to) != 0) return 2;
    }
  }
  int wrong = 0;
  for (int i = 0; i < total; ++i) {
    PathOf(from, folder, names[i], ".ans");
    const int fd = open(from, O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : read(fd, line, sizeof line - 1);
    if (fd >= 0) close(fd);
    if (n < 0 || (size_t)n != strlen(answers[i]) || memcmp(line, answers[i], (size_t)n) != 0) ++wrong;
  }
  const double seconds = Now() - begin;
  for (int i = 0; i < total; ++i) {
    PathOf(from, folder, names[i], ".ans");
    unlink(from);
  }
  free(answers);
  printf("%.6f %d\n", seconds, wrong);
  return 0;
}
