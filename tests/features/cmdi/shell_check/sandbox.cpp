#include "sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "line_generator.h"

namespace zanthagent::features::cmdi::shell_check {
namespace {

using Clock = std::chrono::steady_clock;

// The descriptor every process of a line inherits; the line is over when no process holds it.
constexpr int kHoldDescriptor = 200;
// The line's log, open for appending in every process of the line (stand_in.c writes to it).
constexpr int kLogDescriptor = 201;

// Writes the text with a single call and counts a short write as failure: the kernel takes a
// uid_map or gid_map only in one write. The file must already exist.
bool write_file(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Own user (mapped to root), network and process namespaces, as `unshare -r -n -p`.
bool enter_namespaces() {
    // Both ids are read before unshare(), because in a new user namespace without a mapping they
    // read as the overflow id.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    // CLONE_NEWPID leaves the caller where it is and applies to the children it forks afterwards,
    // which is why Sandbox::run() forks once more after this succeeds.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWPID) != 0) return false;
    // Must come before gid_map: the kernel refuses that map from an unprivileged process until
    // setgroups is denied.
    write_file("/proc/self/setgroups", "deny");
    return write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A pipe may accept only part of the data, so this loops until all of it is written; an
// interrupted call is repeated, and any other error returns false.
bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Gives an empty string for a file that cannot be opened, and whatever was read so far when a read
// fails.
std::string read_file(const std::string& path) {
    std::string out;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return out;
}

// Truncates a file left by the slot's previous line, so that old log entries or errors are not
// counted for the next one.
void make_empty_file(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

// Empties a scratch directory: a line makes only files in it (mkdir is a stand-in).
void empty_directory(const std::string& path) {
    // A slot's directory does not exist before its first line; opendir() then fails and the other
    // branch makes it.
    if (DIR* dir = opendir(path.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            const std::string child = path + "/" + entry->d_name;
            // unlink() does not remove directories, so those fall through to remove_all().
            if (unlink(child.c_str()) != 0) std::filesystem::remove_all(child);
        }
        closedir(dir);
    } else {
        mkdir(path.c_str(), 0755);
    }
    make_empty_file(path + "/in");
}

// One line in flight.
struct Slot {
    std::string directory;
    std::string log;
    std::string errors;
    // Negative while the slot is free; otherwise the pid of the line's bash, which is also its
    // process group id.
    pid_t pid = -1;
    // The read end of the pipe whose write end the line's processes hold.
    int hold = -1;
    // Index into the runner's lines, sent back in the record because lines finish in any order.
    std::size_t line = 0;
    Clock::time_point deadline;
};

// The record of one finished line on the result pipe: index, flags, log length, log.
struct RecordHeader {
    std::uint64_t line;
    std::uint32_t flags;
    std::uint32_t log_size;
};
// The flags are separate bits: a line that timed out and also reported a syntax error carries 3.
constexpr std::uint32_t kTimedOut = 1;
constexpr std::uint32_t kSyntaxError = 2;

// Keeps a reference to the lines, so the vector must outlive the runner. One thread does
// everything, so records on the result pipe never interleave.
class Runner {
public:
    Runner(const std::string& base, const std::vector<std::string>& lines, unsigned jobs,
           std::chrono::milliseconds deadline, int out)
        : lines_(lines), deadline_(deadline), out_(out), path_("PATH=" + base + "/bin") {
        // At least one slot, even for zero jobs: without a slot run() would never start a line and
        // never end.
        for (unsigned i = 0; i < std::max(jobs, 1u); ++i) {
            Slot slot;
            slot.directory = base + "/w" + std::to_string(i);
            slot.log = base + "/log" + std::to_string(i);
            slot.errors = base + "/err" + std::to_string(i);
            slots_.push_back(std::move(slot));
        }
    }

    // Runs every line; false when the results could not be written.
    bool run() {
        std::size_t next = 0;
        std::size_t active = 0;
        while (next < lines_.size() || active > 0) {
            for (auto& slot : slots_) {
                if (slot.pid < 0 && next < lines_.size()) {
                    start(slot, next++);
                    ++active;
                }
            }
            std::vector<pollfd> fds;
            std::vector<Slot*> polled;
            Clock::time_point soonest = Clock::time_point::max();
            for (auto& slot : slots_) {
                if (slot.pid < 0) continue;
                fds.push_back({slot.hold, POLLIN, 0});
                polled.push_back(&slot);
                soonest = std::min(soonest, slot.deadline);
            }
            // The cast drops fractions, so one millisecond is added: with 2.7 ms left, poll()
            // waits 3 ms and does not wake just before the deadline to spin.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now()).count();
            poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait + 1, 0, 60'000)));
            for (std::size_t i = 0; i < fds.size(); ++i) {
                Slot& slot = *polled[i];
                bool over = false;
                if (fds[i].revents != 0) {
                    char buffer[256];
                    const ssize_t n = read(slot.hold, buffer, sizeof buffer);
                    // End of file means that no process holds the write end any more. Bytes that a
                    // line wrote to the descriptor are thrown away, and the slot stays active.
                    over = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
                }
                const bool late = !over && Clock::now() >= slot.deadline;
                if (over || late) {
                    if (!finish(slot, late)) return false;
                    --active;
                }
            }
            // finish() does not wait for what it kills, so exited children are collected here
            // without blocking. In the new process namespace these include orphans handed to the
            // runner as init.
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        }
        return true;
    }

private:
    void start(Slot& slot, std::size_t line) {
        empty_directory(slot.directory);
        make_empty_file(slot.log);
        make_empty_file(slot.errors);
        int hold[2];
        // Ends the whole runner with a nonzero status, which Sandbox::run() turns into an
        // exception.
        if (pipe2(hold, O_CLOEXEC) != 0) _exit(3);
        const std::string home = "HOME=" + slot.directory;
        // Spawned, not forked: a copy of the test process's address space per line would cost more
        // than the line.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, slot.directory.c_str());
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // Opened without O_CREAT, so make_empty_file() has to run first. O_APPEND keeps several
        // processes of one line from overwriting each other's output.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, slot.errors.c_str(), O_WRONLY | O_APPEND, 0);
        posix_spawn_file_actions_addopen(&actions, kLogDescriptor, slot.log.c_str(), O_WRONLY | O_APPEND, 0);
        // The duplicate does not inherit O_CLOEXEC, so it survives each exec in the line, while
        // the two original pipe ends close when bash starts.
        posix_spawn_file_actions_adddup2(&actions, hold[1], kHoldDescriptor);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Zero makes bash the leader of a new group whose id is its pid; finish() relies on this
        // to kill the group.
        posix_spawnattr_setpgroup(&attributes, 0);
        const char* argv[] = {"bash", "-c", lines_[line].c_str(), nullptr};
        // SHELL, and a variable that only the host's environment would give, name stand-in
        // shells: bash would otherwise give SHELL the login shell's path.
        const char* env[] = {path_.c_str(), home.c_str(), "FUNCNEST=32", "SHELL=bash", "CONFIG_SHELL=sh", nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, "/bin/bash", &actions, &attributes, const_cast<char* const*>(argv),
                                        const_cast<char* const*>(env));
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The runner's own copy must go, or the read end would never report end of file and each
        // line would last until its deadline.
        close(hold[1]);
        if (spawned != 0) _exit(3);
        slot.pid = pid;
        slot.hold = hold[0];
        slot.line = line;
        slot.deadline = Clock::now() + deadline_;
    }

    bool finish(Slot& slot, bool timed_out) {
        // The negative pid addresses the whole process group, not only bash.
        kill(-slot.pid, SIGKILL);
        close(slot.hold);
        slot.pid = -1;
        slot.hold = -1;
        const std::string log = read_file(slot.log);
        const std::string errors = read_file(slot.errors);
        std::uint32_t flags = timed_out ? kTimedOut : 0;
        std::string lowered = errors;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lowered.find("syntax error") != std::string::npos) flags |= kSyntaxError;
        const RecordHeader header{slot.line, flags, static_cast<std::uint32_t>(log.size())};
        // The log follows its header directly. For the 5-byte log "rm 2\n" the record is 16 + 5 =
        // 21 bytes.
        return write_all(out_, &header, sizeof header) && write_all(out_, log.data(), log.size());
    }

    const std::vector<std::string>& lines_;
    std::chrono::milliseconds deadline_;
    int out_;
    std::string path_;
    std::vector<Slot> slots_;
};

// Reads one program per log line, split at the last space: "rm 2" becomes the name "rm" with an
// argument count of 2. Lines without a space are skipped.
std::vector<Program> parse_log(std::string_view log) {
    std::vector<Program> out;
    while (!log.empty()) {
        const std::size_t end = log.find('\n');
        const std::string_view entry = log.substr(0, end);
        log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
        const std::size_t space = entry.rfind(' ');
        if (space == std::string_view::npos) continue;
        out.push_back({std::string(entry.substr(0, space)),
                       static_cast<std::uint32_t>(std::strtoul(std::string(entry.substr(space + 1)).c_str(), nullptr, 10))});
    }
    return out;
}

}  // namespace

Sandbox::Sandbox(const std::string& stand_in) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zanth-shell-check-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    base_ = pattern;
    const std::string bin = base_ + "/bin";
    // A relative link target would be resolved from the bin directory, not from the caller's
    // working directory, so the path is made absolute.
    const std::string target = std::filesystem::absolute(stand_in).string();
    if (mkdir(bin.c_str(), 0755) != 0 || access(target.c_str(), X_OK) != 0) {
        throw std::runtime_error("cannot set up the stand-in directory for " + target);
    }
    for (const auto& name : stand_in_names()) {
        if (symlink(target.c_str(), (bin + "/" + name).c_str()) != 0) {
            throw std::runtime_error("cannot link stand-in " + name);
        }
    }
}

Sandbox::~Sandbox() {
    std::error_code ignored;
    // The overload with an error code does not throw for a failed removal, which would be fatal in
    // a destructor.
    std::filesystem::remove_all(base_, ignored);
}

std::vector<LineRun> Sandbox::run(const std::vector<std::string>& lines, unsigned jobs,
                                  std::chrono::milliseconds deadline) {
    if (lines.empty()) return {};
    int results[2];
    if (pipe2(results, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // The fork keeps the namespaces away from the calling process. It also gives unshare() the
    // single-threaded process it needs for a new user namespace. The children leave through
    // _exit(), so the caller's buffers and exit handlers do not run twice.
    const pid_t helper = fork();
    if (helper < 0) throw std::runtime_error("fork");
    if (helper == 0) {
        close(results[0]);
        const bool isolated = enter_namespaces();
        const char mark = isolated ? 'I' : 'N';
        // Sent before a runner exists, so the mark is the first byte of the stream.
        if (!write_all(results[1], &mark, 1)) _exit(2);
        if (isolated) {
            // The first child is the new process namespace's init: it runs the lines and reaps
            // every orphan; signals from the lines cannot end it.
            const pid_t init = fork();
            if (init < 0) _exit(3);
            if (init == 0) _exit(Runner(base_, lines, jobs, deadline, results[1]).run() ? 0 : 2);
            close(results[1]);
            int status = 0;
            while (waitpid(init, &status, 0) < 0 && errno == EINTR) {
            }
            // Passes the runner's status on; 4 stands for a runner ended by a signal.
            _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
        }
        _exit(Runner(base_, lines, jobs, deadline, results[1]).run() ? 0 : 2);
    }
    // Without this the read loop below would wait for an end of file that its own descriptor holds
    // back.
    close(results[1]);
    std::string stream;
    char buffer[65536];
    for (;;) {
        // The pipe is drained before waitpid(): a runner blocked on a full pipe would never exit.
        const ssize_t n = read(results[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        stream.append(buffer, static_cast<std::size_t>(n));
    }
    close(results[0]);
    int status = 0;
    while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || stream.empty()) {
        throw std::runtime_error("the line runner failed (status " + std::to_string(status) + ")");
    }
    isolated_ = stream[0] == 'I';
    std::vector<LineRun> out(lines.size());
    std::vector<bool> seen(lines.size(), false);
    std::size_t at = 1;
    while (at + sizeof(RecordHeader) <= stream.size()) {
        RecordHeader header;
        // Copied, not cast, because records start at unaligned offsets: the first at 1 and, after
        // a 5-byte log, the next at 22.
        std::memcpy(&header, stream.data() + at, sizeof header);
        at += sizeof header;
        // An index out of range or a log cut short stops the parsing; the check of seen below then
        // reports the lines left without a result.
        if (header.line >= lines.size() || at + header.log_size > stream.size()) break;
        LineRun& run = out[header.line];
        run.programs = parse_log(std::string_view(stream).substr(at, header.log_size));
        run.timed_out = (header.flags & kTimedOut) != 0;
        run.syntax_error = (header.flags & kSyntaxError) != 0;
        seen[header.line] = true;
        at += header.log_size;
    }
    if (std::find(seen.begin(), seen.end(), false) != seen.end()) {
        throw std::runtime_error("the line runner left lines without a result");
    }
    return out;
}

}  // namespace zanthagent::features::cmdi::shell_check
