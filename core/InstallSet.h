#pragma once
// Files moved into a data folder as one set (a restore's tables and files):
// all of them or none, also when the program is killed midway.
//
// The staged files wait in a staging folder inside the data folder (same
// file system, so every move is a rename). Install() writes a record of the
// operation (core/OpRecord.h, kind "restore"), moves the current files of
// those names aside into a kept folder inside the staging folder, moves the
// staged ones in, and removes the staging folder and the record. The record
// says which of the two moves was reached: a failure puts the old set back at
// once, and a program starting on the folder after a kill finishes the
// install (the staged set was complete and checked) or puts the old set back,
// before it opens a table (RecoverFolder, through the engine's folder hook).
//
// Staging folders are named with the process that made them
// (".obrestore-<pid>-XXXXXX"), so that one whose process has ended can be
// told from one in use and removed.
#include <QString>
#include <QStringList>

namespace sys {
class OpenFolder;
}

namespace installset {

// A new staging folder in the open data folder `dataFolder` (0700, named
// ".obrestore-<pid>-" and six letters or digits), opened, its name in
// *name, and marked in use (sys::OpenFolder::markInUse) for as long as the
// descriptor put in *mark stays open: the caller closes it when its run
// ends. Not ok() (with *error) when it cannot be made.
sys::OpenFolder MakeStagingFolder(const sys::OpenFolder& dataFolder, QString* name, int* mark, QString* error);

// Moves the files `names` of `stagedDir` (a folder inside `staging`, or
// `staging` itself) into `dataFolder` as one set, replacing the files there
// of the same names (found without regard to case, their spelling kept),
// then removes `staging`. False (with *error) when the set could not be
// installed: the folder then holds its old files.
bool Install(const QString& dataFolder, const QString& staging, const QString& stagedDir, const QStringList& names,
             QString* error);

// Finishes or undoes the installs of `dataFolder` whose program has ended
// and removes the leftovers of runs whose process has ended. The lines say what
// was done (empty when there was nothing to do). Only this user's records
// are acted on, and only when the folders they name are real folders of
// this user's where an install puts them (the staging folder directly in
// the data folder, named as MakeStagingFolder names it); files move only
// between those folders, trees are removed without following links. Any
// other record is named once per process and left alone.
QStringList RecoverFolder(const QString& dataFolder);

// Lets every program finish or undo an interrupted install before it opens
// a table of a folder: registers RecoverFolder as the engine's folder hook.
// What it did is printed and, unless `quiet`, shown in an information box.
void ArmRecovery(bool quiet);

// Leftovers of backup and restore runs in `folder` whose process has ended:
// staging and snapshot folders and partly written archives, this user's
// own (a folder as a folder, a file as a file). Removed; the names removed
// are given. A staging folder still holding files put aside stays.
QStringList RemoveStaleLeftovers(const QString& folder);

// What the removal of those leftovers of `folder` means for the user: a
// restore cut short while it unpacked, a backup cut short while it wrote
// (a line for each; none when nothing was removed).
QStringList DescribeLeftovers(const QString& folder, const QStringList& removed);

// A leftover's name for this process: `stem` + "-" + pid (".obrestore-123").
QString OwnedName(const char* stem);

}  // namespace installset
