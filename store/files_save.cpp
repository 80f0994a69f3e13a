// files_save.cpp - the two message files written: the save of the editor's
// buffers at quit and of a set handed over whole (inktool), into the
// working folder or a given one, and the reasons a save failed.
//
// Invariant: both files are put in place as one step (durable.h), so a save
// that fails or is cut off leaves the old pair or the new one; nothing else
// in the folder is touched, and the SaveResult names what the failure met
// first.
//
// Index
//   [SECTION] Failure reasons
//   [SECTION] Save
#include <cerrno>
#include <span>
#include <string>

#include "durable.h"
#include "os/os.h"
#include "store.h"

//-----------------------------------------------------------------------------
// [SECTION] Failure reasons
//-----------------------------------------------------------------------------

// What a failing save met first, as it is gathered: errno (0: nothing yet),
// or a FIFO or the like in a file's place. The first failure is the one that
// counts: the clean-up after it can fail too, and would only hide the cause.
struct SaveFault {
    int error = 0;
    bool not_a_file = false;
    bool pending = false;
};

static bool save_failed_with(SaveFault& fault, int error) {
    if (fault.error == 0) fault.error = error != 0 ? error : EIO;
    return false;
}

//-----------------------------------------------------------------------------
// [SECTION] Save
//-----------------------------------------------------------------------------
// Both files are put in place as one step through commit_new_files()
// (durable.h): each is written whole and synced under a new name of its own
// beside the old one, and a save record makes the two renames one step, so
// that a save that fails or is cut off at any instant leaves the old pair or
// the new one, never a new data file beside an old table (whose offsets
// would all be wrong). Nothing else in the folder is touched.

// Where a file's bytes really live: a name that is a link to a file is saved
// through the link, as writing the file in place would, instead of having
// the link replaced by a plain file. The result is the plain name (inside
// `folder`) or the absolute path the link leads to.
static std::string save_target(const std::string& folder, const char* name) {
    const std::string path = path_in_folder(folder, name);
    if (name_is_link(path)) {
        const std::string target = resolved_path(path);
        if (!target.empty()) return target;
    }
    return name;
}

// A save only ever replaces a regular file, or puts one where nothing is. A
// FIFO, a device or a folder put in a file's place during the run is not
// ours to replace: the save fails before anything is written.
static bool may_replace(const std::string& target, SaveFault& fault) {
    switch (name_kind(target)) {
    case NameKind::Missing: return true;
    case NameKind::Regular: return true;
    case NameKind::Other: break;
    }
    fault.not_a_file = true;
    return false;
}

// The short reason a user is shown for what the save met first.
static SaveError save_error_for(int error) {
    if (is_quota_error(error)) return SaveError::QuotaFull;
    switch (error) {
    case ENOSPC: return SaveError::DiskFull;
    case EROFS: return SaveError::ReadOnly;
    case EACCES:
    case EPERM: return SaveError::NoPermission;
    // The folder the editor runs in was removed (or a part of its path).
    case ENOENT:
    case ENOTDIR: return SaveError::FolderGone;
    case EFBIG: return SaveError::TooLarge;
    case EIO: return SaveError::IoError;
    default: return SaveError::WriteFailed;
    }
}

const char* save_error_text(SaveError error) {
    switch (error) {
    case SaveError::None: return "";
    case SaveError::DiskFull: return "disk full";
    case SaveError::QuotaFull: return "quota full";
    case SaveError::ReadOnly: return "read-only";
    case SaveError::NoPermission: return "no permission";
    case SaveError::FolderGone: return "folder gone";
    case SaveError::NotAFile: return "not a file";
    case SaveError::TooLarge: return "file too large";
    case SaveError::IoError: return "I/O error";
    case SaveError::ChangedOnDisk: return "files changed on disk";
    case SaveError::InUse: return "in use elsewhere";
    case SaveError::WriteFailed: break;
    }
    return "write failed";
}

// Puts the two files of `folder` in place; the reason of a failure is left
// in `fault`.
static bool save_both_files(const std::string& folder, std::span<const uint8_t> table,
                            std::span<const uint8_t> data, SaveFault& fault) {
    const std::string data_target = save_target(folder, DataFileName);
    const std::string table_target = save_target(folder, TableFileName);
    if (!may_replace(path_in_folder(folder, data_target), fault) ||
        !may_replace(path_in_folder(folder, table_target), fault))
        return false;
    const NewFile files[] = {
        {data_target, data.data(), data.size()},
        {table_target, table.data(), table.size()},
    };
    CommitFault commit;
    if (commit_new_files(folder, files, 2, commit)) return true;
    fault.not_a_file = fault.not_a_file || commit.not_a_file;
    fault.pending = commit.pending;
    return save_failed_with(fault, commit.error);
}

// The save holds the folder's lock alone (durable.h) while it writes: a
// program that reads the pair meanwhile waits, and none finishes this save
// as if it had been left. A run that holds it already (inktool's import,
// from before its read) keeps it; any other lets go once done.
SaveResult save_message_set(const std::string& folder, std::span<const uint8_t> table, std::span<const uint8_t> data) {
    const std::string lock = pair_lock_path(folder);
    const bool held_before = holds_lock_alone(lock);
    if (!held_before && !lock_for_run(lock, LockMode::Exclusive, folder_shown(folder)).empty())
        return {false, SaveError::InUse, false};
    SaveFault fault;
    const bool saved = save_both_files(folder, table, data, fault);
    if (!held_before) let_go_of_lock(lock);
    if (saved) return {};
    // A FIFO or the like in a file's place says so before any errno.
    const SaveError error = fault.not_a_file ? SaveError::NotAFile : save_error_for(fault.error);
    return {false, error, fault.pending};
}

SaveResult save_message_files() {
    if (!store.save_enabled) return {};  // nothing of this run belongs on disk
    return save_message_set("", {store.MessageTable.data(), store.table_size},
                            {store.MessageData.data(), store.data_length});
}
