/* SPDX-License-Identifier: MIT */
/* peak_runner: runs a program and reports the peak resident memory of that
 * program alone, and the minor page faults it took.
 *
 *   peak_runner REPORT_FD PROGRAM [ARGUMENT...]
 *
 * A child's ru_maxrss counts the memory it had between fork and exec, which
 * is as much as its parent's; started from this small process, the program's
 * figure is its own. The peak in KiB and the count of minor page faults are
 * written as a line on REPORT_FD, separated by a space, and
 * peak_runner ends as the program ended: with its exit status, or by its
 * signal. Standard input, output and error pass straight through. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: peak_runner REPORT_FD PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    int report = atoi(argv[1]);
    pid_t child = fork();
    if (child < 0) {
        perror("peak_runner: fork");
        return 126;
    }
    if (child == 0) {
        close(report);
        execvp(argv[2], argv + 2);
        perror("peak_runner: exec");
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) < 0) {
        perror("peak_runner: wait4");
        return 126;
    }
    dprintf(report, "%ld %ld\n", usage.ru_maxrss, usage.ru_minflt);
    close(report);
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
