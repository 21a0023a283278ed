/*
 * Works out which command a wrapper such as env, nohup or xargs was asked to run, and runs it in
 * its place. run_runner looks the name up in k_runners and either takes a branch for that
 * command's own syntax or steps over the options as the table row describes. The paths that start
 * something end in run_program, which searches PATH, or in run_text, which hands a text to
 * /bin/bash; both return only when nothing was started, and their result becomes the exit status.
 * run_program restores an emptied environment itself, while callers of run_text must do so first.
 * find, and xargs with a marker, fork a child for each run; the others replace the process.
 */
#include "stand_in_runners.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

/* PROGRAM covers the commands whose syntax the table row describes on its own; each other kind has
   a case in run_runner that finishes the work. */
enum kind { PROGRAM, ENV, XARGS, FIND, WATCH, BUSYBOX, SG };

/* One row tells the option scanners how many words to step over, without their knowing what an
   option means. A valued option left out of the row would have its value taken for the program. */
struct runner {
    const char* name;
    enum kind kind;
    const char* valued;             /* short options that take a value */
    const char* const* long_valued; /* long options that take the next word as their value */
    int operands;                   /* words between the options and the program */
    char text;                      /* the option whose value is a shell text, or 0 */
    int text_anywhere;              /* options follow operands too (getopt permutes): su, runuser, script */
};

/* The names in these lists stand without dashes, because long_valued is given the option from its
   third character on. Each list must end in NULL, which is what stops the search. */
static const char* const k_none[] = {NULL};
static const char* const k_chroot[] = {"userspec", "groups", NULL};
static const char* const k_chrt[] = {"sched-runtime", "sched-period", "sched-deadline", NULL};
static const char* const k_dbus[] = {"config-file", NULL};
static const char* const k_env[] = {"unset", "chdir", "split-string", NULL};
static const char* const k_fakeroot[] = {"lib", "faked", NULL};
static const char* const k_flock[] = {"timeout", "wait", "conflict-exit-code", NULL};
static const char* const k_ionice[] = {"class", "classdata", NULL};
static const char* const k_nice[] = {"adjustment", NULL};
static const char* const k_nsenter[] = {"target", "setuid", "setgid", NULL};
static const char* const k_pkexec[] = {"user", NULL};
static const char* const k_runuser[] = {"user", "group", "supp-group", "whitelist-environment", "shell", NULL};
static const char* const k_script[] = {"echo", "log-in", "log-out", "log-io", "log-timing", "logging-format", NULL};
static const char* const k_stdbuf[] = {"input", "output", "error", NULL};
static const char* const k_systemd_run[] = {"unit", "property", "setenv", "uid", "gid", "nice", "working-directory",
                                            "description", "slice", "machine", "host", NULL};
static const char* const k_timeout[] = {"signal", "kill-after", NULL};
static const char* const k_unshare[] = {"map-user", "map-group", "root", "wd", "propagation", "setgroups", "setuid",
                                        "setgid", NULL};
static const char* const k_watch[] = {"interval", "equexit", NULL};
static const char* const k_xargs[] = {"arg-file", "delimiter", "max-args", "max-procs", "max-chars", "max-lines", NULL};
static const char* const k_xvfb[] = {"server-num", "server-args", "error-file", "auth-file", "wait", "xauth-protocol",
                                     NULL};

/* As an example, "timeout -s KILL 5 ls" finds s among the valued letters and skips KILL, the scan
   stops at 5 with index 3, and the one operand moves it to 4, which is ls. */
static const struct runner k_runners[] = {
    {"busybox", BUSYBOX, "", k_none, 0, 0, 0},
    {"catchsegv", PROGRAM, "", k_none, 0, 0, 0},
    {"chroot", PROGRAM, "", k_chroot, 1, 0, 0},
    {"chrt", PROGRAM, "TPD", k_chrt, 1, 0, 0},
    {"dbus-launch", PROGRAM, "", k_dbus, 0, 0, 0},
    {"doas", PROGRAM, "uC", k_none, 0, 0, 0},
    {"env", ENV, "uCS", k_env, 0, 0, 0},
    {"fakeroot", PROGRAM, "lsib", k_fakeroot, 0, 0, 0},
    {"find", FIND, "", k_none, 0, 0, 0},
    {"flock", PROGRAM, "Ew", k_flock, 1, 'c', 0},
    {"ionice", PROGRAM, "cn", k_ionice, 0, 0, 0},
    {"ltrace", PROGRAM, "aeonpsu", k_none, 0, 0, 0},
    {"nice", PROGRAM, "n", k_nice, 0, 0, 0},
    {"nohup", PROGRAM, "", k_none, 0, 0, 0},
    {"nsenter", PROGRAM, "tSG", k_nsenter, 0, 0, 0},
    {"pkexec", PROGRAM, "", k_pkexec, 0, 0, 0},
    {"runuser", PROGRAM, "ugGws", k_runuser, 0, 'c', 1},
    {"script", PROGRAM, "EIOBTm", k_script, 0, 'c', 1},
    {"setsid", PROGRAM, "", k_none, 0, 0, 0},
    {"sg", SG, "", k_none, 0, 'c', 0},
    {"stdbuf", PROGRAM, "ioe", k_stdbuf, 0, 0, 0},
    {"strace", PROGRAM, "abeEIoOpPsSuX", k_none, 0, 0, 0},
    {"su", PROGRAM, "sgGw", k_runuser, 0, 'c', 1},
    {"systemd-run", PROGRAM, "pEMHu", k_systemd_run, 0, 0, 0},
    {"taskset", PROGRAM, "", k_none, 1, 0, 0},
    {"timeout", PROGRAM, "sk", k_timeout, 1, 0, 0},
    {"unshare", PROGRAM, "SGRw", k_unshare, 0, 0, 0},
    {"valgrind", PROGRAM, "", k_none, 0, 0, 0},
    {"watch", WATCH, "nq", k_watch, 0, 0, 0},
    {"xargs", XARGS, "adEILnPs", k_xargs, 0, 0, 0},
    {"xvfb-run", PROGRAM, "nsefwp", k_xvfb, 0, 0, 0},
};

static const struct runner* find_runner(const char* name) {
    for (size_t i = 0; i < sizeof k_runners / sizeof k_runners[0]; ++i) {
        if (strcmp(k_runners[i].name, name) == 0) return &k_runners[i];
    }
    return NULL;
}

/* main asks this before it compares the name with its own, so a row added here for bash or sudo
   would take that name away from main. */
int is_runner(const char* name) { return find_runner(name) != NULL; }

/* The option must equal an entry in full. Callers ask only when the word holds no "=", since
   otherwise the value is already in the same word. */
static int long_valued(const struct runner* r, const char* option) {
    for (const char* const* l = r->long_valued; *l != NULL; ++l) {
        if (strcmp(*l, option) == 0) return 1;
    }
    return 0;
}

/* The index of the first word after the options that start at argv[1] ("--" passed). */
static int after_options(const struct runner* r, int argc, char** argv) {
    int i = 1;
    while (i < argc) {
        const char* a = argv[i];
        if (strcmp(a, "--") == 0) return i + 1;
        /* A lone "-" counts as an operand and ends the options like any other plain word. */
        if (a[0] != '-' || a[1] == '\0') break;
        ++i;
        if (a[1] == '-') {
            if (strchr(a, '=') == NULL && long_valued(r, a + 2)) ++i;
            continue;
        }
        /* Letters are read up to the first that takes a value. What follows it in the word is that
           value, and only when nothing follows is the next word skipped: with n valued, -n5 uses
           one word and -n 5 two. */
        for (const char* c = a + 1; *c != '\0'; ++c) {
            if (strchr(r->valued, *c) != NULL) {
                if (c[1] == '\0') ++i;
                break;
            }
        }
    }
    /* The index can exceed argc when a valued option is the last word, so it must be compared with
       argc before it is used. */
    return i;
}

/* The value of the shell text option anywhere among the words (su, runuser and script permute
 * their options), or NULL. */
static const char* text_option(const struct runner* r, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (strcmp(a, "--") == 0) return NULL;
        /* Operands are stepped over instead of ending the scan, so in "su root -c id" the option
           behind root is still found. */
        if (a[0] != '-' || a[1] == '\0') continue;
        if (a[1] == '-') {
            /* The text starts at 10: two dashes and the 8 characters of "command=". */
            if (strncmp(a + 2, "command=", 8) == 0) return a + 10;
            if (strcmp(a + 2, "command") == 0) return i + 1 < argc ? argv[i + 1] : NULL;
            if (strchr(a, '=') == NULL && long_valued(r, a + 2)) ++i;
            continue;
        }
        for (const char* c = a + 1; *c != '\0'; ++c) {
            /* Both -cid and -c id give "id". A -c that is the last word gives NULL, the same
               result as no text option. */
            if (*c == r->text) return c[1] != '\0' ? c + 1 : (i + 1 < argc ? argv[i + 1] : NULL);
            if (strchr(r->valued, *c) != NULL) {
                /* Skipping the value keeps a value that looks like -c from being read as the text
                   option. */
                if (c[1] == '\0') ++i;
                break;
            }
        }
    }
    return NULL;
}

static int run_text(const char* text, int posix) {
    if (posix) {
        execl("/bin/bash", "sh", "--posix", "-c", text, (char*)NULL);
    } else {
        execl("/bin/bash", "bash", "-c", text, (char*)NULL);
    }
    return 127;
}

/* The list must end in NULL, as argv and the arrays from calloc do. A plain name found through
   PATH can be a runner again, so a chain such as "nohup nice ls" is followed link by link. No
   words, or a PATH that cannot be restored, gives 0; a failed exec gives 127. */
static int run_program(const char* path, char** words) {
    if (words[0] == NULL || !restore_environment(path)) return 0;
    execvp(words[0], words);
    return 127;
}

/* Splits env -S's text into words: blanks separate them, quotes and backslashes as the shell's. */
static char** split_string(const char* text, int* count) {
    const size_t length = strlen(text);
    /* Words are at least one blank apart, so length + 2 entries hold them all and a closing NULL.
       Removing quotes never lengthens the text, and each word's terminator takes the room of a
       blank or of the text's end, so length + 1 characters are enough for out. */
    char** words = calloc(length + 2, sizeof *words);
    char* out = malloc(length + 1);
    if (words == NULL || out == NULL) return NULL;
    int n = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
        if (*p == '\0') break;
        /* The word is entered before its first character is read, so a pair of quotes with nothing
           between them still gives an empty word. */
        words[n++] = out;
        char quote = 0;
        for (; *p != '\0'; ++p) {
            if (quote != 0) {
                if (*p == quote) {
                    quote = 0;
                } else if (*p == '\\' && quote == '"' && p[1] != '\0') {
                    *out++ = *++p;
                } else {
                    *out++ = *p;
                }
            } else if (*p == '\'' || *p == '"') {
                quote = *p;
            } else if (*p == '\\' && p[1] != '\0') {
                *out++ = *++p;
            } else if (*p == ' ' || *p == '\t' || *p == '\n') {
                break;
            } else {
                *out++ = *p;
            }
        }
        *out++ = '\0';
    }
    *count = n;
    return words;
}

/* The name must begin with a letter or an underscore: A1=x is an assignment, 1A=x and =x are not. */
static int is_assignment(const char* word) {
    const char* c = word;
    if (!(*c == '_' || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))) return 0;
    while (*c == '_' || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')) ++c;
    return *c == '=';
}

/* The options change this process's own environment and directory, which the program then inherits
   through exec. 125 is the status env uses for its own failures. */
static int run_env(const char* path, int argc, char** argv) {
    int i = 1;
    while (i < argc) {
        const char* a = argv[i];
        if (strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        /* env reads a lone "-" as -i. It needs this test of its own, because the option code below
           would find no letters in it and pass over it. */
        if (strcmp(a, "-") == 0) {
            clearenv();
            ++i;
            continue;
        }
        if (a[0] != '-') break;
        ++i;
        const char* value = NULL;
        char option = 0;
        if (a[1] == '-') {
            const char* eq = strchr(a, '=');
            /* Comparing only as many characters as were typed accepts abbreviations: --uns=HOME
               has length 3 and matches "unset". A length of 0 would match every name, so it is
               excluded. */
            const size_t name = eq != NULL ? (size_t)(eq - a - 2) : strlen(a + 2);
            if (strncmp(a + 2, "ignore-environment", name) == 0 && name > 0) clearenv();
            if (strncmp(a + 2, "unset", name) == 0 && name > 0) option = 'u';
            if (strncmp(a + 2, "chdir", name) == 0 && name > 0) option = 'C';
            if (strncmp(a + 2, "split-string", name) == 0 && name > 0) option = 'S';
            if (option != 0) value = eq != NULL ? eq + 1 : (i < argc ? argv[i++] : NULL);
        } else {
            for (const char* c = a + 1; *c != '\0'; ++c) {
                if (*c == 'i') clearenv();
                if (strchr("uCS", *c) != NULL) {
                    option = *c;
                    /* Taking the value with i++ leaves i on the first unused word, which the
                       handling of -S below depends on. */
                    value = c[1] != '\0' ? c + 1 : (i < argc ? argv[i++] : NULL);
                    break;
                }
            }
        }
        if (option == 0) continue;
        if (value == NULL) return 125;
        if (option == 'u') unsetenv(value);
        if (option == 'C' && chdir(value) != 0) return 125;
        if (option == 'S') {
            /* The text's words stand in its place, the words after it follow. */
            int count = 0;
            char** split = split_string(value, &count);
            if (split == NULL) return 125;
            /* For env -S "nice ls" -l, count is 2, argc 4 and i 3, so the new list has 2 + 4 - 3 +
               1 = 4 words: env, nice, ls, -l. The one extra entry stays NULL. */
            char** words = calloc((size_t)(count + argc - i + 2), sizeof *words);
            if (words == NULL) return 125;
            words[0] = argv[0];
            for (int k = 0; k < count; ++k) words[k + 1] = split[k];
            for (int k = i; k < argc; ++k) words[count + 1 + k - i] = argv[k];
            /* Parsing starts again from the front, so options and assignments inside the text take
               effect too. What earlier options did to the environment stays done. */
            return run_env(path, count + argc - i + 1, words);
        }
    }
    /* Assignments come after the options, so "env -i A=1 ls" keeps A. putenv stores the pointer
       itself, so the words must stay allocated until the exec. A PATH set here is kept, since
       restore_environment fills in only what is absent. */
    for (; i < argc && is_assignment(argv[i]); ++i) putenv(argv[i]);
    return run_program(path, argv + i);
}

/* xargs: the program (none: echo, not a stand-in) given the input's words after its own; with -I
 * each line replaces the marker, one run per line. */
static int run_xargs(const struct runner* r, const char* path, int argc, char** argv) {
    int i = 1;
    /* A marker set here changes both how the input is split and how often the program runs. */
    const char* replace = NULL;
    int skip_empty = 0;
    char delimiter = 0;
    int null = 0;
    const char* file = NULL;
    while (i < argc) {
        const char* a = argv[i];
        if (strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        if (a[0] != '-' || a[1] == '\0') break;
        ++i;
        if (a[1] == '-') {
            const char* eq = strchr(a, '=');
            if (strncmp(a + 2, "replace", 7) == 0) replace = eq != NULL ? eq + 1 : "{}";
            if (strcmp(a + 2, "no-run-if-empty") == 0) skip_empty = 1;
            if (strcmp(a + 2, "null") == 0) null = 1;
            if (eq == NULL && long_valued(r, a + 2)) {
                if (strcmp(a + 2, "arg-file") == 0 && i < argc) file = argv[i];
                if (strcmp(a + 2, "delimiter") == 0 && i < argc) delimiter = argv[i][0];
                ++i;
            } else if (eq != NULL && strncmp(a + 2, "arg-file=", 9) == 0) {
                file = eq + 1;
            } else if (eq != NULL && strncmp(a + 2, "delimiter=", 10) == 0) {
                delimiter = eq[1];
            }
            continue;
        }
        for (const char* c = a + 1; *c != '\0'; ++c) {
            if (*c == 'r') skip_empty = 1;
            if (*c == '0') null = 1;
            if (*c == 'i') {  /* -i[R]: the value only attached */
                replace = c[1] != '\0' ? c + 1 : "{}";
                break;
            }
            if (*c == 'e' || *c == 'l') break;  /* -e[EOF], -l[N] */
            if (strchr(r->valued, *c) != NULL) {
                /* A missing value becomes an empty string, so the lines below can read value[0]
                   without a NULL check. */
                const char* value = c[1] != '\0' ? c + 1 : (i < argc ? argv[i++] : "");
                if (*c == 'I') replace = value;
                if (*c == 'd') delimiter = value[0];
                if (*c == 'a') file = value;
                break;
            }
        }
    }
    if (i >= argc) return 0;
    static char input[65536];
    size_t size = 0;
    FILE* in = file != NULL ? fopen(file, "r") : stdin;
    if (in == NULL) return 1;
    /* One byte is held back for the terminator; input beyond 65535 bytes is not read. */
    size = fread(input, 1, sizeof input - 1, in);
    input[size] = '\0';
    /* The input's words: lines with -I, else split at the delimiter, NUL or blanks. */
    char* words[1024];
    int count = 0;
    char* start = NULL;
    /* k goes up to size itself, so the last word is closed even without a separator behind it. At
       most 1023 words are kept. The words are pointers into input, which therefore must not be
       reused while they are needed. */
    for (size_t k = 0; k <= size && count < 1023; ++k) {
        const char c = input[k];
        int separates = k == size;
        if (replace != NULL) {
            separates |= c == '\n';
        } else if (null) {
            separates |= c == '\0';
        } else if (delimiter != 0) {
            separates |= c == delimiter;
        } else {
            separates |= c == ' ' || c == '\t' || c == '\n';
        }
        if (separates) {
            input[k] = '\0';
            /* Separators in a row leave start at NULL and add nothing, so "a  b" gives two words
               and empty lines cause no run. */
            if (start != NULL) words[count++] = start;
            start = NULL;
        } else if (start == NULL) {
            start = &input[k];
        }
    }
    /* Without input the program still runs once with its own words, as GNU xargs does, unless -r
       forbids it. With a marker there is no line to run it for. */
    if (count == 0 && (skip_empty || replace != NULL)) return 0;
    const int program = argc - i;
    char** run = calloc((size_t)(program + count + 1), sizeof *run);
    if (run == NULL) return 1;
    if (replace == NULL) {
        for (int k = 0; k < program; ++k) run[k] = argv[i + k];
        for (int k = 0; k < count; ++k) run[program + k] = words[k];
        return run_program(path, run);
    }
    for (int line = 0; line < count; ++line) {
        for (int k = 0; k < program; ++k) run[k] = strcmp(argv[i + k], replace) == 0 ? words[line] : argv[i + k];
        /* run_program replaces its process, so each line needs a child. Waiting before the next
           fork keeps the runs in input order, and the child has its own copy of run, so the array
           can be refilled. _exit keeps the child from running the parent's exit handlers and stdio
           cleanup. */
        const pid_t child = fork();
        if (child == 0) _exit(run_program(path, run));
        if (child > 0) waitpid(child, NULL, 0);
    }
    return 0;
}

/* find: each -exec, -execdir, -ok and -okdir clause (to ";", or to "+" after "{}") run once;
 * nothing when a clause is left open. */
static int run_find(const char* path, int argc, char** argv) {
    int ends[256];
    int starts[256];
    int clauses = 0;
    /* All clauses are collected before the first is run, which is why an open clause at the end of
       the line also stops the earlier ones. */
    for (int i = 1; i < argc && clauses < 256; ++i) {
        const char* a = argv[i];
        if (strcmp(a, "-exec") != 0 && strcmp(a, "-execdir") != 0 && strcmp(a, "-ok") != 0 && strcmp(a, "-okdir") != 0)
            continue;
        int end = i + 1;
        /* A "+" closes the clause only right after "{}"; in "-exec expr 1 + 2 ;" it is an ordinary
           argument. */
        while (end < argc && strcmp(argv[end], ";") != 0 &&
               !(strcmp(argv[end], "+") == 0 && strcmp(argv[end - 1], "{}") == 0 && end > i + 1)) {
            ++end;
        }
        if (end >= argc || end == i + 1) return 1;
        /* The start is the program's index and the end the terminator's: "find . -exec ls {} ;"
           gives 3 and 5, so two words are run. */
        starts[clauses] = i + 1;
        ends[clauses++] = end;
        /* Going on behind the terminator keeps a word such as -exec inside a clause from opening
           another one. */
        i = end;
    }
    for (int c = 0; c < clauses; ++c) {
        const int n = ends[c] - starts[c];
        char** run = calloc((size_t)n + 1, sizeof *run);
        if (run == NULL) return 1;
        for (int k = 0; k < n; ++k) {
            char* word = argv[starts[c] + k];
            /* No directory is searched. "." takes the place of a found file, so the program gets
               as many arguments as it would for a single match. */
            run[k] = strcmp(word, "{}") == 0 ? (char*)"." : word;
        }
        const pid_t child = fork();
        if (child == 0) _exit(run_program(path, run));
        if (child > 0) waitpid(child, NULL, 0);
        free(run);
    }
    return 0;
}

/* watch: its words joined by blanks, run once by sh -c; with -x run as they are. */
static int run_watch(const struct runner* r, const char* path, int argc, char** argv) {
    int exec = 0;
    int i = 1;
    while (i < argc) {
        const char* a = argv[i];
        if (strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        if (a[0] != '-' || a[1] == '\0') break;
        ++i;
        if (a[1] == '-') {
            if (strcmp(a + 2, "exec") == 0) exec = 1;
            if (strchr(a, '=') == NULL && long_valued(r, a + 2)) ++i;
            continue;
        }
        for (const char* c = a + 1; *c != '\0'; ++c) {
            if (*c == 'x') exec = 1;
            if (*c == 'd') break;  /* -d[=permanent] */
            if (strchr(r->valued, *c) != NULL) {
                if (c[1] == '\0') ++i;
                break;
            }
        }
    }
    if (i >= argc) return 1;
    if (exec) return run_program(path, argv + i);
    /* The 1 is for the terminator, and each word adds one for a blank: "ls" and "-l" give 1 + 3 +
       3 = 7, enough for the 6 bytes of "ls -l". */
    size_t length = 1;
    for (int k = i; k < argc; ++k) length += strlen(argv[k]) + 1;
    /* The zeroed buffer is already an empty string, which the first strcat needs. */
    char* text = calloc(length, 1);
    if (text == NULL) return 1;
    for (int k = i; k < argc; ++k) {
        if (k > i) strcat(text, " ");
        strcat(text, argv[k]);
    }
    if (!restore_environment(path)) return 127;
    return run_text(text, 1);
}

int run_runner(const char* name, const char* path, int argc, char** argv) {
    const struct runner* r = find_runner(name);
    if (r == NULL) return 0;
    switch (r->kind) {
        case ENV: return run_env(path, argc, argv);
        case XARGS: return run_xargs(r, path, argc, argv);
        case FIND: return run_find(path, argc, argv);
        case WATCH: return run_watch(r, path, argc, argv);
        case BUSYBOX:
            /* The applet's name is run through PATH like any other program. An option in its
               place, such as --list, names no applet, so nothing is run. */
            if (argc < 2 || argv[1][0] == '-') return 0;
            return run_program(path, argv + 1);
        case SG: {
            /* sg [-] GROUP [-c] TEXT */
            int i = 1;
            if (i < argc && strcmp(argv[i], "-") == 0) ++i;
            /* Steps over GROUP. In "sg - staff -c id" the index goes from 1 to 2, 3 and 4, where
               the text is. */
            ++i;
            if (i < argc && strcmp(argv[i], "-c") == 0) ++i;
            if (i >= argc || !restore_environment(path)) return 0;
            return run_text(argv[i], 0);
        }
        case PROGRAM: break;
    }
    if (r->text != 0 && r->text_anywhere) {
        /* su and script run only a text; runuser a text or, with -u, a program. */
        const char* text = text_option(r, argc, argv);
        if (text != NULL) return restore_environment(path) ? run_text(text, 0) : 127;
        if (strcmp(name, "runuser") != 0) return 0;
    }
    /* For runuser without a text this finds the program: in "runuser -u app ls" the value app is
       skipped and the index is 3. */
    int i = after_options(r, argc, argv) + r->operands;
    if (i >= argc) return 0;
    /* The option scan stopped at the operand, so a -c behind it has not been read yet. In "flock
       FILE -c id" the scan gives 1, the operand makes it 2, and the text is word 3. */
    if (r->text != 0 && (strcmp(argv[i], "-c") == 0 || strcmp(argv[i], "--command") == 0)) {
        /* flock FILE -c TEXT */
        if (i + 1 >= argc || !restore_environment(path)) return 0;
        return run_text(argv[i + 1], 0);
    }
    return run_program(path, argv + i);
}
