/*
 * Builds one log line as text, stamped with the wall clock at the moment of formatting. The
 * process id and thread name are read during the call, so a line must be formatted on the thread
 * it speaks for. Names live in thread-local storage and need no lock.
 */
#include "agent/logging/line_format.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace zanthagent::agent::logging {

namespace {
thread_local std::string t_thread_name;
}

void set_current_thread_name(std::string_view name) { t_thread_name.assign(name); }

// The returned view points into the thread's own string, so it holds only until that thread is
// renamed or ends.
std::string_view current_thread_name() {
    if (!t_thread_name.empty()) return t_thread_name;
    if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) return "main";
    return "unnamed";
}

std::string format_local_time(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ns / 1'000'000'000);
    long frac = static_cast<long>(ns % 1'000'000'000);
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ns gives 0 seconds
    // and -1, which become -1 second and 999,999,999.
    if (frac < 0) {
        frac += 1'000'000'000;
        --secs;
    }
    std::tm tm{};
    ::localtime_r(&secs, &tm);
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out(buf, n);
    if (frac != 0) {
        char f[16];
        if (frac % 1'000'000 == 0) std::snprintf(f, sizeof f, ".%03ld", frac / 1'000'000);
        else if (frac % 1'000 == 0) std::snprintf(f, sizeof f, ".%06ld", frac / 1'000);
        else std::snprintf(f, sizeof f, ".%09ld", frac);
        out += f;
    }
    long off = tm.tm_gmtoff;
    char sign = off < 0 ? '-' : '+';
    // Dropping the sign first keeps it out of both fields: -12600 seconds prints as "-03:30".
    if (off < 0) off = -off;
    char z[32];
    std::snprintf(z, sizeof z, "%c%02d:%02d", sign, static_cast<int>(off / 3600 % 100), static_cast<int>(off % 3600 / 60));
    out += z;
    return out;
}

std::string format_line(std::string_view tag, std::string_view version, Level level, std::string_view target,
                        std::string_view message) {
    char pid[16];
    int pid_len = std::snprintf(pid, sizeof pid, "%d", static_cast<int>(::getpid()));
    std::string line = format_local_time(std::chrono::system_clock::now());
    line.reserve(line.size() + tag.size() + version.size() + target.size() + message.size() + 48);
    line += " [";
    if (!tag.empty()) {
        line += tag;
        line += ' ';
    }
    line += version;
    line += ' ';
    line.append(pid, static_cast<std::size_t>(pid_len));
    line += ' ';
    line += current_thread_name();
    line += "] ";
    line += target;
    line += ' ';
    line += level_name(level);
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

}  // namespace zanthagent::agent::logging
