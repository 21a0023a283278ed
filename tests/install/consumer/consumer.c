/* An outside program built against the installed package: prints the library's version. */
#include <stdio.h>
#include <zanthagent.h>

int main(void) {
    uint8_t buf[256];
    int32_t n = zanth_get_version(buf, sizeof buf);
    if (n <= 0) return 1;
    printf("libzanthagent version %.*s\n", (int)n, (const char *)buf);
    return 0;
}
