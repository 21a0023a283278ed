/*
 * Minimal embedder: loads libzanthagent.so at run time, as language agents
 * do, and drives an agent's life: version, creation, flush, release.
 *
 *   zanth_host [path/to/libzanthagent.so [create-agent request]]
 *
 * Without arguments it loads the library from the build tree it was built in
 * and asks for a JVM agent. Prints each answer; exits 0 when every call
 * answered under the calling convention.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zanthagent.h"

#ifndef ZANTH_DEFAULT_LIBRARY
#define ZANTH_DEFAULT_LIBRARY "libzanthagent.so"
#endif

typedef int32_t (*get_version_fn)(uint8_t *buf, uint64_t capacity);
typedef int32_t (*create_agent_fn)(const uint8_t *request, uint64_t request_len, uint8_t *buf, uint64_t capacity);
typedef int32_t (*flush_events_fn)(void *agent, uint8_t *buf, uint64_t capacity);
typedef int32_t (*free_agent_fn)(void *agent);

static void *symbol(void *lib, const char *name) {
    void *sym = dlsym(lib, name);
    if (!sym) fprintf(stderr, "zanth_host: no %s: %s\n", name, dlerror());
    return sym;
}

/* The agent handle in a create_agent answer, 0 when it carries none. */
static intptr_t agent_handle(const char *answer) {
    const char *key = strstr(answer, "\"agent_ptr\":");
    if (!key) return 0;
    return (intptr_t)strtoll(key + strlen("\"agent_ptr\":"), NULL, 10);
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : ZANTH_DEFAULT_LIBRARY;
    const char *request = argc > 2 ? argv[2] : "{\"agent_type\":\"Jvm\",\"agent_version\":\"1.0.0\"}";
    void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "zanth_host: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    get_version_fn get_version;
    create_agent_fn create_agent;
    flush_events_fn flush_events;
    free_agent_fn free_agent;
    /* POSIX idiom: ISO C has no cast from object to function pointer. */
    *(void **)&get_version = symbol(lib, "zanth_get_version");
    *(void **)&create_agent = symbol(lib, "create_agent");
    *(void **)&flush_events = symbol(lib, "flush_events");
    *(void **)&free_agent = symbol(lib, "free_agent");
    if (!get_version || !create_agent || !flush_events || !free_agent) {
        dlclose(lib);
        return 1;
    }

    int status = 0;
    uint8_t version[16];
    int32_t n = get_version(version, sizeof version);
    if (n < 0) {
        fprintf(stderr, "zanth_host: zanth_get_version failed: %d\n", (int)n);
        dlclose(lib);
        return 1;
    }
    printf("libzanthagent version %.*s\n", (int)n, (const char *)version);

    /* Hosts size the answer buffer for the whole configuration. */
    enum { kAnswerCapacity = 1 << 16 };
    char *answer = malloc(kAnswerCapacity + 1);
    if (!answer) return 1;
    n = create_agent((const uint8_t *)request, strlen(request), (uint8_t *)answer, kAnswerCapacity);
    if (n < 0) {
        fprintf(stderr, "zanth_host: create_agent failed: %d\n", (int)n);
        status = 1;
    } else {
        answer[n] = '\0';
        printf("create_agent: %s\n", answer);
    }
    void *agent = n < 0 ? NULL : (void *)agent_handle(answer);

    n = flush_events(agent, (uint8_t *)answer, kAnswerCapacity);
    if (n < 0) {
        fprintf(stderr, "zanth_host: flush_events failed: %d\n", (int)n);
        status = 1;
    } else {
        printf("flush_events: %.*s\n", (int)n, answer);
    }

    /* 0: released; 1: there was no agent to release. */
    int32_t freed = free_agent(agent);
    printf("free_agent: %d\n", (int)freed);
    if (freed != (agent ? 0 : 1)) status = 1;

    free(answer);
    dlclose(lib);
    return status;
}
