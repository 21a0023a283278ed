/*
 * libzanthagent: the C interface of the agent's native core.
 *
 * Language agents load libzanthagent.so and call these functions directly
 * (the Java agent goes through its JNI entry points instead). Buffers are
 * always passed as pointer + capacity; strings written back are UTF-8 and
 * NOT zero-terminated: the return value says how many bytes were written,
 * and a negative return is an error that left the buffer untouched.
 */
#ifndef ZANTHAGENT_H
#define ZANTHAGENT_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZANTH_API __attribute__((visibility("default")))
#else
#define ZANTH_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Version of this library, "5.0.2".
 *
 * Writes the five bytes "5.0.2" (no terminating zero) to buf and returns 5.
 * Errors, checked in this order, write nothing:
 *   -1  capacity is below 5 (buf may then be NULL);
 *   -2  buf is NULL.
 */
ZANTH_API int32_t zanth_get_version(uint8_t *buf, uint64_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* ZANTHAGENT_H */
