// child_usage REPORT PROGRAM [ARGUMENT]...
//
// Runs PROGRAM and writes what its run cost into the file REPORT, as one line:
//   exit=N peak_kib=N cpu_us=N switches=N
// (exit: its exit status, or 128 + the signal that ended it). A program started straight from
// the benchmark would report the benchmark's peak as its own: a child's peak resident size starts
// from that of the process it was started from. This helper is small, so the peak it passes on is
// below that of any program measured. The program is killed when the helper is.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: child_usage REPORT PROGRAM [ARGUMENT]...\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 2;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const long long cpuMicros =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
      usage.ru_stime.tv_usec;
  std::FILE* report = std::fopen(argv[1], "w");
  if (report == nullptr) return 2;
  std::fprintf(report, "exit=%d peak_kib=%ld cpu_us=%lld switches=%ld\n", exitStatus,
               usage.ru_maxrss, cpuMicros, usage.ru_nvcsw + usage.ru_nivcsw);
  return std::fclose(report) == 0 ? 0 : 2;
}
