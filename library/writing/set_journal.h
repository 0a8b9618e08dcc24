// The record of a volume set's write in progress: a small file beside the
// index, `.NAME.restool-journal` for an index NAME (`.vol.cnf.restool-journal`),
// that says which files the write puts in place and where each old one is
// kept meanwhile, so that a run stopped in the middle by the machine (a
// kill, a power cut) can be completed or taken back by the next.
//
// A set is written so (output_files.cpp): every new file is prepared under
// its temporary name and flushed; the journal is written, state "moving";
// each old file gets a second name beside it, `.NAME.restool-old` (a hard
// link, or the file itself renamed where the file system has none); the
// new files are moved into place; the journal is written again, state
// "moved"; the second names go, and then the journal. Every step is on
// the disk before the next begins.
//
// What is on the disk then always says what to do: a journal "moving" is
// taken back (each old file renamed back from its kept name, each file
// that did not exist before removed), a journal "moved" is completed (the
// kept names removed); either way the journal goes last. The next run
// finds it (set_recovery.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

struct JournalEntry {
    std::filesystem::path target;  // a file the write puts in place
    std::filesystem::path backup;  // backupPathFor(target)
    bool existed = false;          // a file stood there, kept under `backup` meanwhile
};

// A set's journal with everything its steps need made beforehand: taking
// back and finishing allocate nothing unless a step fails, so that memory
// running out cannot stop them half-way.
struct SetJournal {
    std::filesystem::path path;
    std::filesystem::path directory;  // the journal's, which a set's write locks with its files' own
    std::vector<JournalEntry> entries;
    std::vector<std::filesystem::path> directories;  // of the journal and the targets, each once
    std::string moving;                              // the journal's text in each state
    std::string moved;
};

enum class JournalState { Moving, Moved };

// `.NAME.restool-journal` beside the index `index`.
std::filesystem::path journalPathFor(const std::filesystem::path& index);

// `.NAME.restool-old` beside `target`: where its old file is kept while a
// set is written.
std::filesystem::path backupPathFor(const std::filesystem::path& target);

// The journal at `journal` of a write of `targets`, with whether each
// exists.
SetJournal planSetJournal(const std::filesystem::path& journal,
                          const std::vector<std::pair<std::filesystem::path, bool>>& targets);

// Writes the journal whole and flushes it and its directory; the reason
// when that fails.
std::string writeJournal(const SetJournal& journal, JournalState state);

// Puts the old files back, removes the new ones, then the journal; the
// first reason a step failed ("" when none did). A step that fails leaves
// the journal, so that a later run tries again.
std::string rollBackSet(const SetJournal& journal);

// Once every new file is in place and the journal says so: the kept names
// go, then the journal; the first reason a removal failed. A flush that
// fails is no reason: should a removal be lost, the next run finishes
// again, which changes nothing.
std::string finishSet(const SetJournal& journal);

// Whether a name exists (a link too); none, with `error` set, when that
// cannot be told.
std::optional<bool> nameExists(const std::filesystem::path& path, platform::PathFailure& error);

struct ReadJournal {
    JournalState state = JournalState::Moving;
    SetJournal journal;
};

// The journal at `journal` as read back; none when it cannot be read
// (`reason` says why) or is not a journal (`reason` empty).
std::optional<ReadJournal> readJournal(const std::filesystem::path& journal, std::string& reason);
