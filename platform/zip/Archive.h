#pragma once
// Zip archives over libzip: an archive written from files under given member
// names, and an archive extracted with every member checked first.
//
// Writing goes to a new work file beside the archive (made exclusively
// through the open folder, never over an entry that is there), renamed over
// the archive only when it is complete, so a failed or cancelled run leaves
// the previous archive as it was and no partial file behind. Sources are
// regular files opened without following a link.
//
// Extraction refuses the whole archive, before anything is written, when a
// member's name is absolute, empty, climbs out of the destination ("..") or
// names a link or device, or when the caller's filter rejects it. Members are
// written below the open destination folder through descriptors: every
// folder is made or opened without following a link, every file made new.
// Every member's data is checked against its stored CRC while it is written.
//
// Progress reports come from the thread that runs the call: the percent of
// the whole run and the current member's name and percent. A report returning
// false cancels the run.
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sys {
class OpenFolder;
}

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
  // The system's error number behind the failure (errno, also where libzip
  // met it); 0 when there is none.
  int sysError = 0;
  // The file or folder other than the archive that could not be made or
  // written, when the failure names one (detail: "Cannot write <where>...").
  QString where{};
  bool ok() const { return status == Status::Ok; }
  // A failure the system's error `err` caused.
  static Result failure(Status status, QString detail, int err, QString where = {}) {
    Result r{status, std::move(detail)};
    r.sysError = err;
    r.where = std::move(where);
    return r;
  }
};

struct Progress {
  std::function<bool(int percent)> major;                        // whole run
  std::function<bool(const QString& member, int percent)> minor;  // current member
  // Extraction: a member's file is complete and closed (its data checked).
  std::function<void(const QString& member, const QString& path)> extracted;
};

struct Item {
  Item() = default;
  Item(QString source, QString member, std::shared_ptr<const sys::OpenFolder> folder = {})
      : source(std::move(source)), member(std::move(member)), folder(std::move(folder)) {}
  QString source;   // file on disk; with `folder`, a name in that folder
  QString member;   // name in the archive ("letters/A/x.doc")
  std::shared_ptr<const sys::OpenFolder> folder;
};

// Writes a new archive `name` in the open folder `folder` holding the items
// (an empty list gives an empty archive). A source that is not a regular
// file (a link, a FIFO) fails the run.
Result writeArchive(const sys::OpenFolder& folder, const QString& name, const std::vector<Item>& items,
                    const Progress& progress = {});
// The same, with the archive's folder (which must exist) opened once.
Result writeArchive(const QString& archive, const std::vector<Item>& items, const Progress& progress = {});

struct Member {
  QString name;
  qint64 size = 0;
  bool folder = false;
};

// The members of an archive, in archive order.
Result listMembers(const QString& archive, std::vector<Member>& members);

// Extracts every member into the open folder `destination`, keeping the
// members' folders. `accept` (when set) sees each member name; false refuses
// the archive. Regular files already there are replaced; a link or anything
// else where a folder or file is to go stops the run (Failed, saying so).
// Before anything is written the members' stated sizes, with a margin, are
// checked against the free space of the destination's volume (NoRoom; an
// archive without data needs no room); a member that yields more bytes than
// it states is damaged (ReadError) and is not written further. The path
// handed to `progress.extracted` is destination.path() joined to the member.
Result extractAll(const QString& archive, const sys::OpenFolder& destination, const Progress& progress = {},
                  const std::function<bool(const QString& member)>& accept = {});
// The same into the existing folder `destination`, opened once.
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
