/* A stand-in program for the shell check, linked under many names in one directory that is the
 * only PATH of the shell lines the check runs. Started under any name, it appends "name argc\n"
 * (argc without the program itself) to the file named by ZANTH_SHELL_CHECK_LOG in one write, so
 * lines written by concurrent processes never interleave.
 *
 * Started as bash, sh or dash it then runs the real shell with the same arguments and environment
 * (sh as `bash --posix`), so a script handed to a shell is followed. Started as sudo it skips the
 * options and runs the command through PATH. Every other name does nothing more and exits 0: it
 * neither reads its input nor writes output, so no text reaches a shell through a pipe from it. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static void record(const char* name, int args) {
    const char* log = getenv("ZANTH_SHELL_CHECK_LOG");
    if (log == NULL) return;
    char line[256];
    const int n = snprintf(line, sizeof line, "%s %d\n", name, args);
    if (n <= 0 || (size_t)n >= sizeof line) return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return;
    if (write(fd, line, (size_t)n) != n) {
        /* nothing to do: the check then misses this program */
    }
    close(fd);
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
    return i;
}

int main(int argc, char** argv) {
    const char* name = base_name(argv[0]);
    record(name, argc - 1);
    if (strcmp(name, "bash") == 0) {
        argv[0] = (char*)"bash";
        execv("/bin/bash", argv);
        return 127;
    }
    if (strcmp(name, "dash") == 0 && access("/bin/dash", X_OK) == 0) {
        argv[0] = (char*)"dash";
        execv("/bin/dash", argv);
        return 127;
    }
    if (strcmp(name, "sh") == 0 || strcmp(name, "dash") == 0) {
        char** shell = calloc((size_t)argc + 2, sizeof *shell);
        if (shell == NULL) return 127;
        shell[0] = (char*)"bash";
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
