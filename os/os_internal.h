// What the system files of os/ share and nothing else sees: the parts of
// the reader and writer locks that do not depend on the system.
#pragma once

#include <cstdint>

enum class LockContent : uint8_t { Ours, Empty, Foreign, Unreadable };

// What a look at the lock file's first bytes tells; on Windows, where the
// writer writes its process id behind the tag, `pid` gets it.
LockContent lock_content(int fd, uint64_t* pid);

void sleep_milliseconds(unsigned ms);
