/* The idle baseline: a program that wakes once a second and does nothing
   else, the least a program that looks at something each second can cost. */
#include <time.h>

int main(void) {
  const struct timespec second = {1, 0};
  for (;;) nanosleep(&second, 0);
}
