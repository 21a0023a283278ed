/*
 * Minimal embedder: loads libzanthagent.so at run time and prints its version.
 *
 *   zanth_host [path/to/libzanthagent.so]
 *
 * Without an argument it loads the library from the build tree it was built in.
 */
#include <dlfcn.h>
#include <stdio.h>

#include "zanthagent.h"

#ifndef ZANTH_DEFAULT_LIBRARY
#define ZANTH_DEFAULT_LIBRARY "libzanthagent.so"
#endif

typedef int32_t (*get_version_fn)(uint8_t *buf, uint64_t capacity);

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : ZANTH_DEFAULT_LIBRARY;
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "zanth_host: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    get_version_fn get_version;
    *(void **)&get_version = dlsym(lib, "zanth_get_version"); /* POSIX idiom, ISO C has no cast */
    if (!get_version) {
        fprintf(stderr, "zanth_host: %s has no zanth_get_version: %s\n", path, dlerror());
        dlclose(lib);
        return 1;
    }
    uint8_t buf[32];
    int32_t n = get_version(buf, sizeof buf);
    if (n < 0) {
        fprintf(stderr, "zanth_host: zanth_get_version failed: %d\n", (int)n);
        dlclose(lib);
        return 1;
    }
    printf("libzanthagent version %.*s\n", (int)n, (const char *)buf);
    dlclose(lib);
    return 0;
}
