// files_nonregular_test.cpp - message file names that are not regular files
// (a FIFO, a link to one, a folder, a device): the load finds them without
// waiting on them and runs on the default content in memory, the save never
// replaces them, and the real program, given them, starts and ends at once.
//
// A plain open of a FIFO waits for a writer for ever. So every run that
// could hang is a child process with a deadline: a run still going at the
// deadline is killed and fails the test. The deadline only bounds a broken
// run; a working one is far quicker.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "store/store.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr auto Deadline = std::chrono::seconds(10);
constexpr auto PollStep = std::chrono::milliseconds(10);

Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every name in the folder with its kind and, for regular files, its bytes
// (a FIFO is never opened).
std::map<std::string, Bytes> snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> s;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const auto type = fs::symlink_status(e.path()).type();
        if (type == fs::file_type::regular) {
            s[name] = read_file(e.path());
        } else if (type == fs::file_type::symlink) {
            const std::string to = fs::read_symlink(e.path()).string();
            s[name] = Bytes(to.begin(), to.end());
            s[name].insert(s[name].begin(), {'-', '>'});
        } else {
            s[name] = {'<', static_cast<uint8_t>('0' + static_cast<int>(type)), '>'};
        }
    }
    return s;
}

// Waits for a child to end, at most until the deadline; kills it there.
// Returns its wait status, or -1 when it had to be killed.
int wait_with_deadline(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + Deadline;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        std::this_thread::sleep_for(PollStep);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

// What a name in the test's folder is replaced by.
enum class Kind { Fifo, LinkToFifo, Folder, LinkToDevice };

void make_name(const char* name, Kind kind) {
    std::error_code ec;
    fs::remove(name, ec);
    switch (kind) {
    case Kind::Fifo:
        ASSERT_EQ(mkfifo(name, 0666), 0) << std::strerror(errno);
        break;
    case Kind::LinkToFifo:
        ASSERT_EQ(mkfifo("a-fifo", 0666), 0) << std::strerror(errno);
        fs::create_symlink("a-fifo", name);
        break;
    case Kind::Folder:
        fs::create_directory(name);
        break;
    case Kind::LinkToDevice:
        fs::create_symlink("/dev/zero", name);
        break;
    }
}

class NonRegularFiles : public ::testing::Test {
protected:
    void SetUp() override {
        old_cwd_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "inkwright-nonregular-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::current_path(dir_);
        free_message_buffers();
        store = MessageStore{};
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        free_message_buffers();
        store = MessageStore{};
    }
    // A small sample set in the current folder.
    void make_sample() {
        const std::string cmd = std::string(GEN_SAMPLE_PATH) + " --entries 30 >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void clear_folder() {
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    }
    fs::path old_cwd_, dir_;
};

//-----------------------------------------------------------------------------
// Load and save in this process (the load in a child, as it could hang)
//-----------------------------------------------------------------------------

struct NameCase {
    const char* what;
    const char* name;
    Kind kind;
};

const NameCase NameCases[] = {
    {"a FIFO as the table", TableFileName, Kind::Fifo},
    {"a FIFO as the data", DataFileName, Kind::Fifo},
    {"a link to a FIFO as the table", TableFileName, Kind::LinkToFifo},
    {"a link to a FIFO as the data", DataFileName, Kind::LinkToFifo},
    {"a link to a device as the table", TableFileName, Kind::LinkToDevice},
    {"a link to a device as the data", DataFileName, Kind::LinkToDevice},
};

// A whole run on the files: load, an edit, the save at quit, the exit. The
// other file is a good one, so only the odd name can make the run fall back.
TEST_F(NonRegularFiles, LoadFindsThemUnusableWithoutWaitingAndTheRunLeavesThemAlone) {
    for (const NameCase& c : NameCases) {
        SCOPED_TRACE(c.what);
        clear_folder();
        ASSERT_NO_FATAL_FAILURE(make_sample());
        ASSERT_NO_FATAL_FAILURE(make_name(c.name, c.kind));
        const auto before = snapshot(".");

        // Exit code: 1 when the run fell back to the default in memory only.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            load_message_files();
            const bool in_memory = !store.save_enabled && !store.created_by_default;
            store.MessageData[20] ^= 0xFF;
            save_message_files();
            remove_default_files();
            _exit(in_memory ? 1 : 0);
        }
        const int status = wait_with_deadline(pid);
        ASSERT_NE(status, -1) << "the run was still waiting at the deadline";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "the run did not fall back to the default in memory";
        EXPECT_TRUE(snapshot(".") == before) << "the run changed, created or removed a file";
    }
}

// Files that were good at start-up, with something else put in the place of
// one of them during the run: the save writes nothing at all.
TEST_F(NonRegularFiles, SaveNeverReplacesThem) {
    const NameCase cases[] = {
        {"a FIFO put in place of the table", TableFileName, Kind::Fifo},
        {"a FIFO put in place of the data", DataFileName, Kind::Fifo},
        {"the table replaced by a link to a FIFO", TableFileName, Kind::LinkToFifo},
        {"the data replaced by a folder", DataFileName, Kind::Folder},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        clear_folder();
        ASSERT_NO_FATAL_FAILURE(make_sample());
        load_message_files();
        ASSERT_TRUE(store.save_enabled);
        store.MessageData[20] ^= 0xFF;
        store.MessageTable[2] ^= 0xFF;
        ASSERT_NO_FATAL_FAILURE(make_name(c.name, c.kind));
        const auto before = snapshot(".");

        const SaveResult saved = save_message_files();
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.error, SaveError::NotAFile) << save_error_text(saved.error);
        EXPECT_TRUE(snapshot(".") == before) << "the save changed, created or removed a file";
        free_message_buffers();
    }
}

//-----------------------------------------------------------------------------
// The real program
//-----------------------------------------------------------------------------

struct ProgramRun {
    pid_t pid = -1;
    int err = -1;  // its standard error
};

// Starts Inkwright in the current folder on SDL's dummy drivers.
ProgramRun start_inkwright() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execl(INKWRIGHT_PATH, INKWRIGHT_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
}

// True while SDL has SIGTERM (which it turns into a quit request): from
// after the files were loaded until SDL shuts down on the way out.
bool catches_sigterm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    const unsigned long long term_bit = 1ull << (SIGTERM - 1);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & term_bit) != 0;
    }
    return false;
}

// The program is running its frame loop once SDL has taken over SIGTERM.
// False when that does not happen before the deadline.
bool wait_until_running(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + Deadline;
    while (std::chrono::steady_clock::now() < until) {
        if (catches_sigterm(pid)) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(PollStep);
    }
    return false;
}

// SIGTERM is the window's close; returns the wait status (-1: killed at the
// deadline) and what the program wrote on standard error.
int quit_inkwright(ProgramRun& run, std::string& err) {
    kill(run.pid, SIGTERM);
    const int status = wait_with_deadline(run.pid);
    char buf[512];
    for (ssize_t n; (n = read(run.err, buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    close(run.err);
    return status;
}

// The window's close, repeated until the program ends: a close whose save
// fails keeps the run going, the next one that fails too ends it. Once the
// program is on its way out SDL no longer has SIGTERM, and a close then
// would kill it, so none is sent. Returns the wait status (-1: still
// running at the deadline) and standard error.
int close_until_ended(ProgramRun& run, std::string& err) {
    const auto until = std::chrono::steady_clock::now() + Deadline;
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until) {
        if (catches_sigterm(run.pid)) kill(run.pid, SIGTERM);
        // A pass of the frame loop or two before the next close.
        const auto next = std::chrono::steady_clock::now() + 10 * PollStep;
        while (!ended && std::chrono::steady_clock::now() < next) {
            ended = waitpid(run.pid, &status, WNOHANG) == run.pid;
            if (!ended) std::this_thread::sleep_for(PollStep);
        }
    }
    if (!ended) {
        status = -1;
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
    }
    char buf[512];
    for (ssize_t n; (n = read(run.err, buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
    close(run.err);
    return status;
}

TEST_F(NonRegularFiles, InkwrightStartsAndQuitsWithAFifoForEitherFile) {
    for (const char* name : {TableFileName, DataFileName}) {
        SCOPED_TRACE(name);
        clear_folder();
        ASSERT_NO_FATAL_FAILURE(make_sample());
        ASSERT_NO_FATAL_FAILURE(make_name(name, Kind::Fifo));
        const auto before = snapshot(".");

        ProgramRun run = start_inkwright();
        ASSERT_GT(run.pid, 0);
        const bool running = wait_until_running(run.pid);
        std::string err;
        const int status = quit_inkwright(run, err);
        EXPECT_TRUE(running) << "start-up did not reach the frame loop before the deadline";
        ASSERT_NE(status, -1) << "still running at the deadline";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << err;
        EXPECT_TRUE(snapshot(".") == before) << "the run changed, created or removed a file";
    }
}

TEST_F(NonRegularFiles, InkwrightDoesNotSaveOverAFifoPutInPlaceDuringTheRun) {
    for (const char* name : {TableFileName, DataFileName}) {
        SCOPED_TRACE(name);
        clear_folder();
        ASSERT_NO_FATAL_FAILURE(make_sample());

        ProgramRun run = start_inkwright();
        ASSERT_GT(run.pid, 0);
        const bool running = wait_until_running(run.pid);
        ASSERT_NO_FATAL_FAILURE(make_name(name, Kind::Fifo));
        const auto before = snapshot(".");
        // The first close cannot save and the window stays; a later one
        // that cannot save either ends the run unsaved.
        std::string err;
        const int status = close_until_ended(run, err);
        EXPECT_TRUE(running) << "start-up did not reach the frame loop before the deadline";
        ASSERT_NE(status, -1) << "still running at the deadline";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 1) << err;
        EXPECT_TRUE(snapshot(".") == before) << "the save wrote over the FIFO or beside it";
        EXPECT_NE(err.find("could not save"), std::string::npos) << err;
    }
}

}  // namespace
