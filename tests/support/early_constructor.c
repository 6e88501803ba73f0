/* A library the tests preload into a real program: its constructor runs
 * before the program's main and after the loader has run the program's own
 * .preinit_array, beside the constructors of the program's other libraries.
 * There it does what the environment asks, with the C library alone:
 *   QUORLEN_TEST_EARLY_COMMAND_LINE=<file>  writes what the kernel serves as
 *     the process's command line at that moment into <file> (whole, by a
 *     rename: the file is there only once its bytes are);
 *   QUORLEN_TEST_EARLY_STOP=<name>  then stops the process (SIGSTOP) when
 *     it is of the program file <name> (not a shell that starts it), to be
 *     looked at before its main and ended or continued there. */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void WriteCommandLine(const char* file) {
  char partial[4096];
  if (snprintf(partial, sizeof partial, "%s.partial", file) >= (int)sizeof partial) return;
  const int in = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  const int out = open(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int whole = in >= 0 && out >= 0;
  char block[4096];
  for (ssize_t got; whole && (got = read(in, block, sizeof block)) != 0;) {
    whole = got > 0 && write(out, block, (size_t)got) == got;
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  if (whole) rename(partial, file);
}

/* Whether this process is of the program file `name`: the kernel's name of
 * the process is the file's first 15 bytes. */
static int IsProgram(const char* name) {
  char command[32] = {0};
  const int in = open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  const ssize_t got = read(in, command, sizeof command - 1);
  close(in);
  if (got <= 0) return 0;
  command[strcspn(command, "\n")] = '\0';
  return strncmp(command, name, 15) == 0 && strlen(command) == (strlen(name) < 15 ? strlen(name) : 15);
}

__attribute__((constructor)) static void EarlyConstructor(void) {
  const char* stop = getenv("QUORLEN_TEST_EARLY_STOP");
  if (stop == NULL || !IsProgram(stop)) return;
  const char* file = getenv("QUORLEN_TEST_EARLY_COMMAND_LINE");
  if (file != NULL && *file != '\0') WriteCommandLine(file);
  raise(SIGSTOP);
}
