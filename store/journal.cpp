// journal.cpp - the recovery journal (see journal.h for what it promises).
//
// This file holds the policy: what start-up does with a recovery file it
// finds, what each pass and a save write, and the notice the window shows.
// The file's bytes are journal_codec.cpp's, the file on disk
// journal_file.cpp's.
//
// Index
//   [SECTION] Names and the global journal
//   [SECTION] Start-up
//   [SECTION] Each pass, a save, shutdown
#include "journal.h"
#include "journal_internal.h"

#include <vector>

#include "durable.h"
#include "store.h"

using namespace journal_disk;

//-----------------------------------------------------------------------------
// [SECTION] Names and the global journal
//-----------------------------------------------------------------------------

const char JournalFileName[] = ".mm_recovery";
const char JournalTempFileName[] = ".mm_recovery.tmp";
const char JournalStaleSuffix[] = ".stale-";
const char JournalDamagedSuffix[] = ".damaged-";
const char JournalTooLargeSuffix[] = ".too-large-";

Journal journal;

namespace {
// The record every change of the store's buffers also reaches (change.h):
// the pass's pending changes while the journal runs, or a caller's own.
ChangeRecord* mirror = nullptr;
}  // namespace

void mirror_changes_into(ChangeRecord* record) { mirror = record; }

ChangeRecord* change_mirror() { return mirror; }


//-----------------------------------------------------------------------------
// [SECTION] Start-up
//-----------------------------------------------------------------------------

namespace {

// The changes are still collected (and dropped at the end of each pass), so
// that the first one ends the start-up notice as it does while journaling.
void stop_journaling() {
    journal.off = true;
    journal.pending.ops.clear();
    journal.pending.bytes.clear();
}

// A file that belongs to the files and was damaged: its whole records are
// applied already. The file is kept aside as it is, and a new journal holds
// the whole records, so the run goes on appending to a file that reads
// whole.
void take_over_damaged(int fd, const std::vector<uint8_t>& bytes, const JournalReplay& replay) {
    journal.startup_notice = JournalNotice::RecoveredInPart;
    journal.set_aside_as = set_aside(JournalDamagedSuffix, false);
    // Let go of it first: some systems rename nothing over an open file.
    close_file(fd);
    const std::vector<uint8_t> whole(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(replay.whole_length));
    int fresh = -1;
    if (journal.set_aside_as.empty() || !write_whole_journal(whole, fresh)) {
        // The damaged file stays where it is, and this run's changes cannot
        // follow it.
        stop_journaling();
        return;
    }
    journal.fd = fresh;
    journal.length = replay.whole_length;
    journal.sequence = replay.records;
}

// Reads and applies the recovery file found at start-up (held in `fd`).
void recover(int fd) {
    std::vector<uint8_t> bytes;
    if (!read_file_at_start(fd, bytes)) {
        close_file(fd);
        stop_journaling();
        journal.startup_notice = JournalNotice::Off;
        return;
    }
    const JournalReplay replay = replay_journal(bytes.data(), bytes.size());
    // Made from the files before a save that reached its commit point: its
    // changes are what the save wrote, so nothing is lost by letting it go.
    JournalBase successor;
    if (replay.verdict == JournalReplay::OtherFiles && read_successor(successor) &&
        journal_base_is_store(successor)) {
        if (!remove_held(fd)) close_file(fd);
        return;
    }
    if (replay.verdict != JournalReplay::Belongs) {
        // Nothing applied. The file goes aside and this run starts its own.
        close_file(fd);
        const char* why = replay.verdict == JournalReplay::OtherFiles ? JournalStaleSuffix
                          : replay.verdict == JournalReplay::TooLarge ? JournalTooLargeSuffix
                                                                      : JournalDamagedSuffix;
        journal.set_aside_as = set_aside(why, true);
        journal.startup_notice = JournalNotice::SetAside;
        if (journal.set_aside_as.empty()) {
            // Still under the journal's name, which this run cannot use.
            journal.startup_notice = JournalNotice::Off;
            stop_journaling();
        }
        return;
    }
    if (replay.damaged) {
        take_over_damaged(fd, bytes, replay);
        return;
    }
    journal.fd = fd;
    journal.length = replay.whole_length;
    journal.sequence = replay.records;
    journal.startup_notice = replay.records ? JournalNotice::Recovered : JournalNotice::None;
}

}  // namespace

void journal_start() {
    journal_close();
    journal = Journal{};
    // Files of its own only: the default content (created for the run, or
    // kept in memory) has nothing worth recovering, and a recovery file
    // lying there belongs to files that are not loaded.
    if (!store.save_enabled || store.created_by_default) return;
    journal.enabled = true;
    // The buffers hold exactly the files' bytes until the first change.
    journal.base = journal_base_of_store();
    int fd = -1;
    switch (open_existing(JournalFileName, fd)) {
    case Opened::NotFound: break;
    case Opened::Held: recover(fd); break;
    case Opened::NotOurs:
    case Opened::InUse:
    case Opened::Failed:
        // Another run's journal, or something that is not one: left as it is.
        stop_journaling();
        journal.startup_notice = JournalNotice::Off;
        mirror_changes_into(&journal.pending);
        return;
    }
    // Left by a run that died while creating its journal (never renamed
    // into place, so nothing in it was ever promised), or the successor of
    // a save, looked at above.
    remove_stale_temp();
    mirror_changes_into(&journal.pending);
}

//-----------------------------------------------------------------------------
// [SECTION] Each pass, a save, shutdown
//-----------------------------------------------------------------------------

void journal_flush() {
    if (!journal.enabled || journal.pending.ops.empty()) return;
    journal_dismiss_notice();
    if (journal.off) {
        journal.pending.ops.clear();
        journal.pending.bytes.clear();
        return;
    }

    std::vector<uint8_t> bytes;
    if (journal.fd < 0) bytes = encode_journal_header(journal.base);
    encode_journal_record(journal.pending, journal.sequence, store.data_length, bytes);
    journal.pending.ops.clear();
    journal.pending.bytes.clear();

    bool ok;
    if (journal.fd < 0) {
        ok = write_whole_journal(bytes, journal.fd);
    } else {
        ok = write_at(journal.fd, bytes.data(), bytes.size(), journal.length) && sync_file(journal.fd);
        // What did not reach the disk whole is cut off again, so the file
        // still reads whole up to the change before.
        if (!ok && cut_file(journal.fd, journal.length)) sync_file(journal.fd);
    }
    if (!ok) {
        stop_journaling();
        return;
    }
    journal.length += bytes.size();
    ++journal.sequence;
}

void journal_saving() {
    if (!journal.enabled || journal.fd < 0) return;
    remove_stale_temp();
    write_successor(encode_journal_header(journal_base_of_store()));
}

void journal_save_failed() {
    if (journal.enabled) remove_stale_temp();
}

void journal_saved() {
    if (!journal.enabled) return;
    if (journal.fd >= 0 && !remove_held(journal.fd)) {
        // The folder keeps the name (it refuses removals, not writes): the
        // file becomes an empty journal of the saved files, which the next
        // start takes over without a notice, since nothing is in it.
        const std::vector<uint8_t> header = encode_journal_header(journal_base_of_store());
        if (!write_at(journal.fd, header.data(), header.size(), 0) || !cut_file(journal.fd, header.size()) ||
            !sync_file(journal.fd))
            cut_file(journal.fd, 0);  // no header: set aside as unreadable, with nothing lost
        close_file(journal.fd);
    }
    journal.fd = -1;
    journal.length = 0;
    journal.sequence = 0;
    journal.base = journal_base_of_store();
    journal.pending.ops.clear();
    journal.pending.bytes.clear();
    // Last: until the recovery file is gone, the successor tells the next
    // start that its changes are saved.
    remove_stale_temp();
}

bool journal_files_changed_on_disk() {
    if (!journal.enabled) return false;
    uint64_t size = 0, hash = 0;
    // A name without a regular file holds nothing to keep: the save itself
    // deals with it (it writes a missing file anew, and refuses a FIFO).
    if (measure_file(TableFileName, size, hash) &&
        (size != journal.base.table_size || hash != journal.base.table_hash))
        return true;
    return measure_file(DataFileName, size, hash) && (size != journal.base.data_size || hash != journal.base.data_hash);
}

void journal_close() {
    mirror_changes_into(nullptr);
    if (journal.fd >= 0) close_file(journal.fd);
    journal.fd = -1;
    journal.enabled = false;
}

JournalNotice journal_notice() {
    if (journal.startup_notice != JournalNotice::None) return journal.startup_notice;
    return journal.off ? JournalNotice::Off : JournalNotice::None;
}

void journal_dismiss_notice() { journal.startup_notice = JournalNotice::None; }
