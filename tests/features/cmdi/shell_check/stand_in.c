/* A stand-in program for the shell check, linked under many names in one directory that is the
 * only PATH of the shell lines the check runs. Started under any name, it appends "name argc\n"
 * (argc without the program itself) to the line's log in one write, so lines written by concurrent
 * processes never interleave. The log is descriptor 201, which every process of a line inherits
 * (so `exec -c`, which empties the environment, loses nothing); the name is that of the link the
 * kernel started, whatever argv[0] says (`exec -a NAME`, `exec -l`).
 *
 * Started as bash, sh or dash it then runs the real shell with the same arguments and environment
 * (sh as `bash --posix`), so a script handed to a shell is followed; under the name it was given,
 * its "$0" (`exec -a NAME`), but a login shell's ("-sh", `exec -l`), which would read the system's
 * profile: that one runs under its own name. Started as sudo it skips the
 * options and settings of the environment and runs the command through PATH. Before either, an
 * environment that `exec -c` emptied gets back the PATH of the stand-ins, HOME, FUNCNEST and SHELL, so
 * that nothing outside the stand-ins runs. Started as a program that runs the program named in its
 * arguments (env, nohup, xargs, find, ...: stand_in_runners.c) it runs that program through PATH,
 * or a shell text under the real bash. Every other name does nothing more and exits 0: it
 * neither reads its input nor writes output, so no text reaches a shell through a pipe from it. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "stand_in_runners.h"

/* The descriptor the sandbox opens on the line's log, appending. */
#define LOG_DESCRIPTOR 201

static const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* The path the kernel started: the link under the stand-in's name. */
static const char* started_path(const char* argv0) {
    const char* path = (const char*)getauxval(AT_EXECFN);
    return path != NULL && *path != '\0' ? path : argv0;
}

static void record(const char* name, int args) {
    char line[256];
    const int n = snprintf(line, sizeof line, "%s %d\n", name, args);
    if (n <= 0 || (size_t)n >= sizeof line) return;
    if (write(LOG_DESCRIPTOR, line, (size_t)n) != n) {
        /* nothing to do: the check then misses this program */
    }
}

/* Gives an emptied environment back what the sandbox set: PATH the stand-ins' directory (found
 * from the absolute path the shell started), HOME the scratch directory the line runs in,
 * FUNCNEST 32 and SHELL the stand-in bash (bash would give it the login shell's path). False when PATH cannot be restored: nothing may then be started. */
int restore_environment(const char* path) {
    if (getenv("PATH") == NULL) {
        const char* slash = strrchr(path, '/');
        if (path[0] != '/' || slash == NULL) return 0;
        char directory[4096];
        const size_t length = (size_t)(slash - path);
        if (length == 0 || length >= sizeof directory) return 0;
        memcpy(directory, path, length);
        directory[length] = '\0';
        if (setenv("PATH", directory, 1) != 0) return 0;
    }
    if (getenv("HOME") == NULL) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != NULL) setenv("HOME", cwd, 1);
    }
    if (getenv("FUNCNEST") == NULL) setenv("FUNCNEST", "32", 1);
    if (getenv("SHELL") == NULL) setenv("SHELL", "bash", 1);
    return 1;
}

/* Options of sudo that take a value. */
static int sudo_valued(char c) { return c != '\0' && strchr("CDghpRrTtUu", c) != NULL; }

/* The index of sudo's command: options (clustered or not, values attached or following) and "--"
 * skipped. */
static int sudo_command(int argc, char** argv) {
    int i = 1;
    while (i < argc && argv[i][0] == '-') {
        const char* option = argv[i++];
        if (strcmp(option, "--") == 0) break;
        if (option[1] == '-') {
            if (strchr(option, '=') == NULL && (strcmp(option, "--user") == 0 || strcmp(option, "--group") == 0))
                ++i;
            continue;
        }
        for (const char* c = option + 1; *c != '\0'; ++c) {
            if (sudo_valued(*c)) {
                if (c[1] == '\0') ++i;
                break;
            }
        }
    }
    /* Settings of the command's environment, NAME=VALUE, come between the options and the command. */
    while (i < argc) {
        const char* c = argv[i];
        if (!(*c == '_' || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))) break;
        while (*c == '_' || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) ++c;
        if (*c != '=') break;
        ++i;
    }
    return i;
}

int main(int argc, char** argv) {
    const char* path = started_path(argv[0]);
    const char* name = base_name(path);
    record(name, argc - 1);
    if (is_runner(name)) return run_runner(name, path, argc, argv);
    const int runs_more = strcmp(name, "bash") == 0 || strcmp(name, "sh") == 0 || strcmp(name, "dash") == 0 ||
                          strcmp(name, "sudo") == 0;
    if (!runs_more) return 0;
    if (argc < 1 || !restore_environment(path)) return 127;
    if (argv[0][0] == '\0' || argv[0][0] == '-') argv[0] = (char*)name;
    if (strcmp(name, "bash") == 0) {
        execv("/bin/bash", argv);
        return 127;
    }
    if (strcmp(name, "dash") == 0 && access("/bin/dash", X_OK) == 0) {
        execv("/bin/dash", argv);
        return 127;
    }
    if (strcmp(name, "sh") == 0 || strcmp(name, "dash") == 0) {
        char** shell = calloc((size_t)argc + 2, sizeof *shell);
        if (shell == NULL) return 127;
        shell[0] = argv[0];
        shell[1] = (char*)"--posix";
        for (int i = 1; i < argc; ++i) shell[i + 1] = argv[i];
        execv("/bin/bash", shell);
        return 127;
    }
    if (strcmp(name, "sudo") == 0) {
        const int command = sudo_command(argc, argv);
        if (command >= argc) return 0;
        execvp(argv[command], argv + command);
        return 127;
    }
    return 0;
}
