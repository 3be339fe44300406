/* SPDX-License-Identifier: MIT */
/* type_class: runs a program on a pseudo-terminal and types a class at it,
 * as a person would: each grade, and Enter, only once the program's prompt
 * (a colon at the end of what it wrote) is on the screen.
 *
 *   type_class GRADES_FILE PROGRAM [ARGUMENT...]
 *
 * Exits with the program's status. What the program writes is read and
 * dropped. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static void die(const char *what)
{
    fprintf(stderr, "type_class: %s: %s\n", what, strerror(errno));
    exit(126);
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: type_class GRADES_FILE PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    FILE *grades = fopen(argv[1], "r");
    if (grades == NULL)
        die(argv[1]);

    int terminal;
    pid_t child = forkpty(&terminal, NULL, NULL, NULL);
    if (child < 0)
        die("forkpty");
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    char screen[4096];
    char grade[256];
    for (;;) {
        ssize_t count = read(terminal, screen, sizeof screen);
        if (count <= 0)
            break; /* EIO once the program has exited */
        if (screen[count - 1] != ':')
            continue;
        if (fscanf(grades, "%255s", grade) != 1) {
            /* No grades left: end the input, as Ctrl-D would. */
            if (write(terminal, "\x04", 1) != 1)
                die("write");
            continue;
        }
        size_t length = strlen(grade);
        grade[length++] = '\n';
        if (write(terminal, grade, length) != (ssize_t)length)
            die("write");
    }
    int status;
    if (waitpid(child, &status, 0) < 0)
        die("waitpid");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
