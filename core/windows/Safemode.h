#pragma once
// The daily safe copy: once a day, at start-up, the main data files of the
// data folder (alias OMBRX) are copied into its SAFE sub-folder, so the state
// of the tables before today's work survives a damaged table. Progress goes
// into the splash window's panel while it exists.
//
// - A file NOSAFE.TXT in the data folder (any letter case) switches it off.
// - The copy of CONTACT.DB in SAFE is the day's marker: dated today, nothing
//   is copied again.
// - The copy needs as many KB free on the data folder's volume as the data
//   folder holds (see FolderSizeInKB); with less the user is told and nothing
//   is copied. A volume whose free space cannot be told is not tested.
// - The groups of SafeCopyGroups() are copied in order; a group without
//   files is passed over and the others are still copied. Files whose names
//   begin with "CITIES" and the engine's own files (lock and journal files)
//   are never copied.
// - Table files are copied as consistent snapshots through the engine, also
//   while other programs write to them; a table another program holds
//   exclusively is passed over, and so is a file whose copy fails (the
//   earlier copy in SAFE then stays as it was).
#include <QString>
#include <QStringList>

#include <functional>

namespace sys {
class OpenFolder;
}

namespace safemode {

// The free bytes of the volume that holds a folder; -1 when unknown (0 is a full disk).
using FreeBytesFunction = std::function<qint64(const QString& folder)>;

// The copy groups, file patterns in the data folder matched without regard
// to case, in copy order.
const QStringList& SafeCopyGroups();

// Runs the daily safe copy (see above). `freeBytes` defaults to the volume's
// real free space. True when the copy ran and at least one group had files.
bool SafeModeBackup(const FreeBytesFunction& freeBytes = {});

// The SAFE folder of the open data folder `data`, made when missing; never
// reached through a link (not ok() then).
sys::OpenFolder OpenSafeFolder(const sys::OpenFolder& data);

// Copies the files of one group from the data folder (its path
// `dataFolder`, opened as `data`) into the open folder `safe`; false when
// the pattern matches no regular file.
bool CopySafeGroup(const QString& dataFolder, const sys::OpenFolder& data, const sys::OpenFolder& safe,
                   const QString& pattern);

// The space the copy asks for: over every entry of the folder (files,
// sub-folders and the "." and ".." entries alike), its size in KB rounded
// down, but at least 1.
qint64 FolderSizeInKB(const QString& folder);

// True when the file exists and was last written today.
bool FileDatedToday(const QString& file);

}  // namespace safemode
