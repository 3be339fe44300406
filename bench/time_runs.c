/* SPDX-License-Identifier: MIT */
/* time_runs: wall time of whole runs, alternating between
 * the programs compared, each started directly (no shell) with standard
 * input from a file or from a pipe that `cat` fills.
 *
 *   time_runs RUNS file|pipe INPUT NAME=COMMAND...
 *
 * COMMAND is split at spaces. Prints, for each program, one line:
 *   NAME MEDIAN_US Q1_US Q3_US
 *
 * Peak memory is not measured here: a child started by posix_spawn shares
 * this process's memory until it execs, and its ru_maxrss counts that too.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <spawn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { MAX_PROGRAMS = 8, MAX_WORDS = 16 };

struct program {
    char *name;
    char *words[MAX_WORDS + 1];
    double *microseconds;
};

static void die(const char *what)
{
    fprintf(stderr, "time_runs: %s: %s\n", what, strerror(errno));
    exit(1);
}

static double now_microseconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1e6 + (double)now.tv_nsec / 1e3;
}

/* posix_spawn rather than fork: the harness's own cost stays small beside
 * the runs it measures. */
static pid_t start(char *const words[], int input, int output)
{
    posix_spawn_file_actions_t actions;
    pid_t child;
    if (posix_spawn_file_actions_init(&actions) != 0 || posix_spawn_file_actions_adddup2(&actions, input, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&actions, output, 1) != 0)
        die("posix_spawn_file_actions");
    errno = posix_spawnp(&child, words[0], &actions, NULL, words, environ);
    if (errno != 0)
        die(words[0]);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

static void run_once(struct program *program, int run, int piped, const char *input_path, int null_output)
{
    char *cat_words[] = {"cat", (char *)input_path, NULL};
    int ends[2] = {-1, -1};
    pid_t writer = -1;
    int status;
    int input;
    double began = now_microseconds();

    if (piped) {
        if (pipe2(ends, O_CLOEXEC) != 0)
            die("pipe");
        int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
        writer = start(cat_words, nothing, ends[1]);
        close(nothing);
        input = ends[0];
    } else {
        input = open(input_path, O_RDONLY | O_CLOEXEC);
        if (input < 0)
            die(input_path);
    }
    pid_t child = start(program->words, input, null_output);
    close(input);
    if (piped)
        close(ends[1]);
    if (waitpid(child, &status, 0) < 0)
        die("waitpid");
    if (writer > 0 && waitpid(writer, NULL, 0) < 0)
        die("waitpid");
    program->microseconds[run] = now_microseconds() - began;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "time_runs: %s did not exit with 0\n", program->name);
        exit(1);
    }
}

static int by_value(const void *left, const void *right)
{
    double a = *(const double *)left, b = *(const double *)right;
    return (a > b) - (a < b);
}

int main(int argc, char **argv)
{
    struct program programs[MAX_PROGRAMS];
    int count = argc - 4;

    if (argc < 5 || count > MAX_PROGRAMS) {
        fprintf(stderr, "usage: time_runs RUNS file|pipe INPUT NAME=COMMAND...\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    int piped = strcmp(argv[2], "pipe") == 0;
    const char *input_path = argv[3];
    int null_output = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (runs < 1 || null_output < 0)
        die("setup");

    for (int index = 0; index < count; ++index) {
        struct program *program = &programs[index];
        char *equals = strchr(argv[4 + index], '=');
        if (equals == NULL) {
            fprintf(stderr, "time_runs: %s: expected NAME=COMMAND\n", argv[4 + index]);
            return 2;
        }
        *equals = '\0';
        program->name = argv[4 + index];
        int words = 0;
        for (char *word = strtok(equals + 1, " "); word != NULL && words < MAX_WORDS; word = strtok(NULL, " "))
            program->words[words++] = word;
        program->words[words] = NULL;
        program->microseconds = calloc((size_t)runs, sizeof(double));
        if (program->microseconds == NULL)
            die("calloc");
    }

    /* One warm-up round, then the measured ones; the order rotates each
     * round so that no program always runs right after another. */
    for (int index = 0; index < count; ++index)
        run_once(&programs[index], 0, piped, input_path, null_output);
    for (int run = 0; run < runs; ++run)
        for (int step = 0; step < count; ++step)
            run_once(&programs[(run + step) % count], run, piped, input_path, null_output);

    for (int index = 0; index < count; ++index) {
        struct program *program = &programs[index];
        qsort(program->microseconds, (size_t)runs, sizeof(double), by_value);
        printf("%s %.1f %.1f %.1f\n", program->name, program->microseconds[runs / 2],
               program->microseconds[runs / 4], program->microseconds[(3 * runs) / 4]);
    }
    return 0;
}
