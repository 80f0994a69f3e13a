// os.cpp - what the operating system layer does the same way on every
// system, built only on os.h's own functions: error texts, exact reads and
// copies, finishing a new file, and the durable writes. The system calls
// themselves are in os_posix.cpp and os_windows.cpp, of which a build takes
// the one for its system.
//
// Index
//   [SECTION] Errors
//   [SECTION] Streams: opening, sizes, reading, copying
//   [SECTION] Durable writes
//   [SECTION] Reader and writer locks

#include "os.h"
#include "os_internal.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

//-----------------------------------------------------------------------------
// [SECTION] Errors
//-----------------------------------------------------------------------------

std::string error_text(int error) { return std::strerror(error != 0 ? error : EIO); }

//-----------------------------------------------------------------------------
// [SECTION] Streams: opening, sizes, reading, copying
//-----------------------------------------------------------------------------

const char* const EndOfFileReason = "unexpected end of file";

// Large enough that a ROM copies in few calls, small enough to stay static.
static std::array<unsigned char, 1 << 16> copy_buffer;

bool read_exactly(FILE* from, unsigned char* to, size_t count, std::string& reason) {
    errno = 0;
    if (std::fread(to, 1, count, from) == count) return true;
    reason = std::ferror(from) ? error_text(errno) : EndOfFileReason;
    return false;
}

bool copy_bytes(FILE* from, FILE* to, uint64_t count, CopyFault& fault, uint64_t& written) {
    while (count > 0) {
        size_t want = count < copy_buffer.size() ? static_cast<size_t>(count) : copy_buffer.size();
        if (!read_exactly(from, copy_buffer.data(), want, fault.reason)) {
            fault.reading = true;
            return false;
        }
        errno = 0;
        size_t put = std::fwrite(copy_buffer.data(), 1, want, to);
        written += put;
        if (put != want) {
            fault = {false, error_text(errno)};
            return false;
        }
        count -= want;
    }
    return true;
}

bool finish_new_file(File& file) {
    FILE* f = file.release();
    errno = 0;
    bool ok = sync_file(f);
    int saved = errno;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && saved != 0) errno = saved;
    if (!ok && errno == 0) errno = EIO;
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] Durable writes
//-----------------------------------------------------------------------------

std::string fresh_temporary_name(const std::string& path) {
    // The clock and the process id go in besides the random device, which
    // some runtimes make deterministic.
    std::random_device device;
    uint64_t token = static_cast<uint64_t>(device()) << 32 ^ device();
    token ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15u;
    token ^= process_id() << 17;
    char hex[TemporaryTokenDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(token));
    return path + TemporaryInfix + hex;
}

// Records the first failure; the temporary, if made, goes.
static bool durable_failed(DurableFault& fault, DurableStep step, int error, bool created) {
    fault.step = step;
    fault.error = error;
    if (created) remove_name(fault.temporary);
    return false;
}

bool write_file_durably(const std::string& target, const std::function<bool(FILE*)>& write_content,
                        DurableFault& fault) {
    fault = DurableFault{};
    fault.temporary = fresh_temporary_name(target);
    errno = 0;
    const int fd = create_exclusive(fault.temporary);
    if (fd < 0) return durable_failed(fault, DurableStep::Create, errno != 0 ? errno : EIO, false);
    File out(stream_over(fd, "wb"));
    if (!out) return durable_failed(fault, DurableStep::Create, errno != 0 ? errno : EIO, true);

    // The writer's own failure keeps errno 0 unless a call of ours set it.
    errno = 0;
    if (!write_content(out.get())) {
        const int error = errno;
        out.reset();
        return durable_failed(fault, DurableStep::Write, error, true);
    }
    errno = 0;
    if (!finish_new_file(out)) return durable_failed(fault, DurableStep::Write, errno, true);
    if (!rename_over(fault.temporary, target)) return durable_failed(fault, DurableStep::Replace, errno, true);
    // Renamed: the temporary's name is the target's now, nothing to remove.
    if (!sync_folder_of(target)) return durable_failed(fault, DurableStep::Replace, errno, false);
    return true;
}

bool write_new_file_durably(const std::string& path, const uint8_t* bytes, size_t size) {
    const int fd = create_exclusive(path);
    if (fd < 0) return false;
    const bool written = write_all(fd, bytes, size) && sync_descriptor(fd);
    const int saved = errno;
    const bool closed = close_descriptor(fd) == 0;
    if (!written) errno = saved;  // the first failure is the one to tell
    if (written && closed) return true;
    const int kept = errno;
    remove_name(path);
    errno = kept;
    return false;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, uint64_t most) {
    out.clear();
    const int fd = open_reading_no_follow(path);
    if (fd < 0) return false;
    bool ok = descriptor_is_regular(fd);
    const int64_t size = ok ? descriptor_size(fd) : -1;
    ok = ok && size >= 0 && static_cast<uint64_t>(size) <= most;
    if (ok) out.resize(static_cast<size_t>(size));
    size_t have = 0;
    while (ok && have < out.size()) {
        const int64_t n = read_at(fd, out.data() + have, out.size() - have, have);
        if (n <= 0) ok = false;
        else have += static_cast<size_t>(n);
    }
    // Grown meanwhile: not the file measured.
    uint8_t more = 0;
    if (ok && read_at(fd, &more, 1, have) != 0) ok = false;
    const int saved = errno;
    close_descriptor(fd);
    errno = saved;
    return ok;
}

//-----------------------------------------------------------------------------
// [SECTION] Reader and writer locks
//-----------------------------------------------------------------------------

// The tag, and on Windows the writer's process id behind it.
constexpr size_t LockContentMost = sizeof LockFileTag + 32;

LockContent lock_content(int fd, uint64_t* pid) {
    uint8_t bytes[LockContentMost];
    size_t have = 0;
    while (have < sizeof bytes) {
        const int64_t n = read_at(fd, bytes + have, sizeof bytes - have, have);
        if (n < 0) return LockContent::Unreadable;
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have == 0) return LockContent::Empty;
    // A run killed while it wrote the tag leaves its first part.
    const size_t tag = sizeof LockFileTag - 1;
    if (have < tag) return std::memcmp(bytes, LockFileTag, have) == 0 ? LockContent::Empty : LockContent::Foreign;
    if (std::memcmp(bytes, LockFileTag, tag) != 0) return LockContent::Foreign;
    if (pid) {
        *pid = 0;
        for (size_t i = tag; i < have && bytes[i] >= '0' && bytes[i] <= '9'; ++i) *pid = *pid * 10 + (bytes[i] - '0');
    }
    return LockContent::Ours;
}
