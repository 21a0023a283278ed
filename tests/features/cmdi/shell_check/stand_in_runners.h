/* The stand-ins of programs that run the program named in their arguments (env, nice, nohup,
 * timeout, xargs, find -exec, su -c, watch, busybox, ...): each finds that program as the real one
 * would from its options and operands, and runs it through PATH, the stand-ins' directory; a shell
 * text (su -c, runuser -c, sg, flock -c, script -c, watch's words joined) runs under the real bash,
 * which is no program of the line; env -S splits its text into words. Nothing else of the real
 * program is done: no limits, namespaces, users, locks, files searched or typescripts written.
 * xargs reads its input (at most 64 KiB) as more words for its program; find runs each -exec,
 * -execdir, -ok and -okdir clause once, "{}" standing for ".". */
#pragma once

/* Whether `name` is a runner's. */
int is_runner(const char* name);

/* Runs what the runner `name` would run, started through `path`; returns only when nothing is to
 * run (its exit status). */
int run_runner(const char* name, const char* path, int argc, char** argv);

/* Gives an emptied environment back what the sandbox set (stand_in.c); false when PATH cannot be
 * restored. */
int restore_environment(const char* path);
