// romtool_support.h - what the helper and rn64crc tests share: running a
// program with piped answers, a scratch folder, whole-file reads and writes,
// and a small builder of synthetic ROM images.
//
// Every program is started with a pipe or /dev/null on standard input, never
// the test's own, so no run can wait for a key that nobody presses.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace romtool_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

//-----------------------------------------------------------------------------
// Files
//-----------------------------------------------------------------------------

inline Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes b(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

inline void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline uint32_t be32(const Bytes& b, size_t at) {
    return (uint32_t{b.at(at)} << 24) | (uint32_t{b.at(at + 1)} << 16) | (uint32_t{b.at(at + 2)} << 8) |
           uint32_t{b.at(at + 3)};
}

inline void put_be32(Bytes& b, size_t at, uint32_t v) {
    b.at(at) = static_cast<uint8_t>(v >> 24);
    b.at(at + 1) = static_cast<uint8_t>(v >> 16);
    b.at(at + 2) = static_cast<uint8_t>(v >> 8);
    b.at(at + 3) = static_cast<uint8_t>(v);
}

// Deterministic bytes that differ from their neighbours and from zero, so a
// region copied to the wrong place or not at all shows.
inline Bytes pattern(size_t count, uint32_t salt) {
    Bytes b(count);
    uint32_t x = salt * 2654435761u + 12345u;
    for (size_t i = 0; i < count; i++) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

inline std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A scratch folder every user may enter and write (the read-only cases run
// as an unprivileged user), removed at the end of the test.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        std::string tmpl = (fs::temp_directory_path() / "romtool-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path = tmpl;
        chmod(path.c_str(), 0777);
    }
    ~ScratchDir() {
        std::error_code ec;
        // A folder made read-only by a test must become writable to be removed.
        for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec)) chmod(it->path().c_str(), 0777);
        }
        fs::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

//-----------------------------------------------------------------------------
// Running a program
//-----------------------------------------------------------------------------

struct RunOptions {
    std::vector<std::string> argv;
    fs::path cwd;
    std::string input;           // written to a pipe on standard input, which is then closed
    bool stdin_dev_null = false;  // /dev/null instead of the pipe
    std::string path_env;         // replaces PATH when not empty
    long long file_size_limit = -1;  // RLIMIT_FSIZE for the child, to make writes fail
    long long address_space_limit = -1;  // RLIMIT_AS for the child: the memory a run may take
    int deadline_ms = 0;             // when not 0: the child is killed if still running then
};

struct RunResult {
    int exit_code = -1;  // -1 when the child did not exit normally
    bool killed_at_deadline = false;
    std::string out;
    std::string err;
};

// Standard error without the lines that warn of text that does not fit its
// box: `check` prints them for whatever set it is given, before the lines a
// test is about.
inline std::string without_fit_warnings(const std::string& err) {
    std::string kept;
    size_t at = 0;
    while (at < err.size()) {
        size_t end = err.find('\n', at);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(at, 9, "warning: ") != 0) kept.append(err, at, end - at);
        at = end;
    }
    return kept;
}

inline RunResult run_program(const RunOptions& opt) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that exits before reading its answers
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; e++) {
        if (!opt.path_env.empty() && std::strncmp(*e, "PATH=", 5) == 0) continue;
        env_strings.emplace_back(*e);
    }
    if (!opt.path_env.empty()) env_strings.push_back("PATH=" + opt.path_env);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = opt.argv;
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::string cwd = opt.cwd.string();

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        if (opt.stdin_dev_null) {
            int null_fd = open("/dev/null", O_RDONLY);
            dup2(null_fd, 0);
        } else {
            dup2(in_pipe[0], 0);
        }
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        if (opt.file_size_limit >= 0) {
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing
            struct rlimit lim = {static_cast<rlim_t>(opt.file_size_limit), static_cast<rlim_t>(opt.file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (opt.address_space_limit >= 0) {
            struct rlimit lim = {static_cast<rlim_t>(opt.address_space_limit), static_cast<rlim_t>(opt.address_space_limit)};
            setrlimit(RLIMIT_AS, &lim);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // The answers are short, far below a pipe's capacity: writing them all
    // before reading cannot block.
    size_t done = 0;
    while (done < opt.input.size()) {
        ssize_t n = write(in_pipe[1], opt.input.data() + done, opt.input.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(in_pipe[1]);

    RunResult result;
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(opt.deadline_ms);
    while (open_fds > 0) {
        int wait_ms = -1;
        if (opt.deadline_ms > 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                // Still running: whatever it waits on, it will not come.
                kill(pid, SIGKILL);
                result.killed_at_deadline = true;
                for (auto& f : fds) {
                    if (f.fd >= 0) close(f.fd);
                }
                break;
            }
            wait_ms = static_cast<int>(left.count());
        }
        if (poll(fds, 2, wait_ms) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    return result;
}

// The tests run as root in CI, and permissions do not stop root: the
// read-only cases run the program as "nobody" through setpriv.
inline bool running_as_root() { return geteuid() == 0; }

inline std::string find_setpriv() {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        std::string p = std::string(dir) + "/setpriv";
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

// argv that runs `program` without privileges (unchanged when we have none).
inline std::vector<std::string> unprivileged(const std::vector<std::string>& argv) {
    if (!running_as_root()) return argv;
    std::vector<std::string> out = {find_setpriv(), "--reuid=65534", "--regid=65534", "--clear-groups"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

#define SKIP_IF_NO_UNPRIVILEGED_RUN()                                                                      \
    do {                                                                                                   \
        if (::romtool_test::running_as_root() && ::romtool_test::find_setpriv().empty())                  \
            GTEST_SKIP() << "running as root without setpriv: cannot drop privileges for the read-only case"; \
    } while (0)

//-----------------------------------------------------------------------------
// Synthetic ROM images
//-----------------------------------------------------------------------------

constexpr uint32_t StartWordOffset = 0x1A6D0;
constexpr uint32_t EndWordOffset = 0x1A6D4;
constexpr uint32_t TableOffset = 0xC5D0D8;
constexpr uint32_t TableSize = 36720;

struct RomLayout {
    uint64_t size = 0xD00000;
    uint32_t start = 0xA00000;
    uint32_t end = 0xA02345;
};

// Header word, the two words, a table and data, and more data bytes past the
// end word so that bytes which must stay show if they do not. The rest is a
// hole in a sparse file. Anything that would lie past `size` is left out.
inline Bytes make_rom(const RomLayout& layout) {
    Bytes rom(layout.size, 0);
    auto place = [&](uint64_t at, const Bytes& b) {
        for (size_t i = 0; i < b.size() && at + i < rom.size(); i++) rom[at + i] = b[i];
    };
    place(0, {0x80, 0x37, 0x12, 0x40});
    Bytes words(8);
    put_be32(words, 0, layout.start);
    put_be32(words, 4, layout.end);
    place(StartWordOffset, words);
    place(TableOffset, pattern(TableSize, 1));
    uint64_t data_len = layout.end >= layout.start ? uint64_t{layout.end} - layout.start : 0;
    place(layout.start, pattern(data_len + 0x2000, 2));
    return rom;
}

// What an injection of `table` and `data` must leave in `rom`, but for the
// checksum words: the end word, the table, the data, and the old data's
// tail past the new rounded end set to zero (the old end is read from
// `rom`'s own end word).
inline Bytes injected_without_checksum(Bytes rom, uint32_t start, const Bytes& table, const Bytes& data) {
    const uint32_t old_end = be32(rom, EndWordOffset);
    const uint32_t new_end = start + static_cast<uint32_t>((data.size() + 15) / 16 * 16);
    put_be32(rom, EndWordOffset, new_end);
    std::copy(table.begin(), table.end(), rom.begin() + TableOffset);
    std::copy(data.begin(), data.end(), rom.begin() + start);
    for (uint64_t at = new_end; at < old_end && at < rom.size(); at++) rom[at] = 0;
    return rom;
}

// The same with the header checksums as the real rn64crc writes them, run
// on a copy in `scratch`.
inline Bytes injected_with_checksum(const Bytes& rom, uint32_t start, const Bytes& table, const Bytes& data,
                                    const fs::path& scratch) {
    const fs::path copy = scratch / "expected-injection.z64";
    write_file(copy, injected_without_checksum(rom, start, table, data));
    RunOptions crc;
    crc.argv = {RN64CRC_PATH, copy.string(), "-u"};
    crc.stdin_dev_null = true;
    RunResult r = run_program(crc);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    Bytes expected = read_file(copy);
    fs::remove(copy);
    return expected;
}

// The image as dumped in the other two byte orders: 16-bit halves swapped
// (.v64), or each 32-bit word reversed (.n64). Written out here, apart
// from the tools' own conversion.
inline Bytes byte_swapped(Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

inline Bytes little_endian(Bytes b) {
    for (size_t i = 0; i + 3 < b.size(); i += 4) {
        std::swap(b[i], b[i + 3]);
        std::swap(b[i + 1], b[i + 2]);
    }
    return b;
}

inline bool names_a_fifo(const fs::path& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace romtool_test
