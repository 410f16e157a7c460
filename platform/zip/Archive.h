#pragma once
// Zip archives over libzip: an archive written from files under given member
// names, and an archive extracted with every member checked first.
//
// Writing goes to a temporary file beside the archive, renamed over it only
// when the archive is complete, so a failed or cancelled run leaves the
// previous archive as it was and no partial file behind.
//
// Extraction refuses the whole archive, before anything is written, when a
// member's name is absolute, empty, climbs out of the destination ("..") or
// names a link or device, or when the caller's filter rejects it. Every
// member's data is checked against its stored CRC while it is written.
//
// Progress reports come from the thread that runs the call: the percent of
// the whole run and the current member's name and percent. A report returning
// false cancels the run.
#include <QString>

#include <functional>
#include <vector>

namespace archive {

enum class Status {
  Ok,
  OpenError,    // the archive cannot be opened (missing, no permission)
  ReadError,    // the archive is damaged (not a zip, truncated, CRC, ...)
  WriteError,   // the archive or an extracted file cannot be written
  Cancelled,    // a progress report asked to stop
  Refused,      // a member that must not be extracted (detail: its name)
  NoRoom,       // the destination lacks room for the members (needed, available)
  Failed,       // anything else (detail: what)
};

struct Result {
  Status status = Status::Ok;
  QString detail;
  // NoRoom: the bytes the extraction needs free (with its margin) and the
  // bytes free on the destination's volume.
  qint64 needed = 0;
  qint64 available = 0;
  bool ok() const { return status == Status::Ok; }
};

struct Progress {
  std::function<bool(int percent)> major;                        // whole run
  std::function<bool(const QString& member, int percent)> minor;  // current member
  // Extraction: a member's file is complete and closed (its data checked).
  std::function<void(const QString& member, const QString& path)> extracted;
};

struct Item {
  QString source;   // file on disk
  QString member;   // name in the archive ("letters/A/x.doc")
};

// Writes a new archive holding the items (an empty list gives an empty
// archive). The archive's folder must exist.
Result writeArchive(const QString& archive, const std::vector<Item>& items, const Progress& progress = {});

struct Member {
  QString name;
  qint64 size = 0;
  bool folder = false;
};

// The members of an archive, in archive order.
Result listMembers(const QString& archive, std::vector<Member>& members);

// Extracts every member into `destination` (an existing folder), keeping the
// members' folders. `accept` (when set) sees each member name; false refuses
// the archive. Files already there are replaced. Before anything is written
// the members' stated sizes, with a margin, are checked against the free
// space of the destination's volume (NoRoom; an archive without data needs
// no room); a member that yields more bytes than it states is damaged
// (ReadError) and is not written further.
Result extractAll(const QString& archive, const QString& destination, const Progress& progress = {},
                  const std::function<bool(const QString& member)>& accept = {});

// Room an extraction leaves free beyond the members' stated sizes.
qint64 roomMargin(qint64 bytes);

// True for a member name that stays inside the folder it is extracted into:
// relative, without empty, "." or ".." parts (a trailing "/" marks a folder).
bool isSafeMemberName(const QString& name);

namespace testing {
// Makes the next archive writes fail with a write error once `bytes` bytes
// of source data have been read (midway through the archive); -1 turns the
// hook off.
void failWriteAfter(qint64 bytes);
// The free space extraction sees in place of the volume's (-1: the volume's own).
void setFreeBytes(qint64 bytes);
}  // namespace testing

}  // namespace archive
