#pragma once
// Whole-file saves. A SaveFile writes a new file beside the one it replaces
// and puts it in place only when every byte reached the disk; until then a
// file of that name stays as it was, and when the save fails the new file
// goes. It works for a file in a folder other users may write: the folder is
// opened once and everything below it goes through that descriptor.
//
//   - The new file is made new in the open folder under a work name of its
//     own (".NAME.new-PID-XXXXXX", made exclusively, never through a link),
//     written, synced, checked to still be the file made, renamed over the
//     name through the folder, and the folder synced.
//   - A link at the name is never written through: the new file replaces
//     the link, unless the link is the user's own (or the system's), whose
//     target is then saved (the folder it names opened by the same rule).
//   - A name held by a folder, a FIFO or a device is refused: putting a new
//     file in its place would take it away.
//   - An existing file's permissions are kept; a new file gets 0666 less the
//     umask, or what setPermissions() asked for.
//   - Work files of earlier saves of the name whose run ended before they
//     took it (killed) go first: the user's own regular files, judged as
//     the start-up leftovers are.
//
// A write the disk cuts short (room for part of the bytes) leaves Qt with no
// reason to give: its error text is "Unknown error". The routines here write
// the rest once more, so the failure carries the system's own reason ("No
// space left on device").
#include <QFile>

#include <memory>

class QByteArray;
class QString;

namespace sys {

class OpenFolder;

class SaveFile : public QFile {
 public:
  SaveFile();
  // The file `name` (a path; its folder is opened when the file is).
  explicit SaveFile(const QString& name);
  // The file `name` (a name without a folder) in the open folder `folder`.
  SaveFile(const OpenFolder& folder, const QString& name);
  ~SaveFile() override;

  // The name the file is saved under; set before open(). fileName() gives
  // it with its folder, for messages.
  void setFileName(const QString& name);
  QString fileName() const override;

  // With `only`, the name must be free: the save puts the new file there
  // only when nothing (a file, a folder, a link, even a dangling one) holds
  // the name, and fails with "File exists" otherwise. open() already fails
  // so when the name is taken then.
  void setNewNameOnly(bool only);

  // Makes the work file and opens it for writing (WriteOnly, with Text or
  // Unbuffered if asked). False, with the reason in errorString(), when the
  // name is refused or no file can be made in its folder.
  bool open(OpenMode mode) override;
  // The permissions of the new file: those of the file it replaces unless
  // set here (before or after open()).
  bool setPermissions(Permissions permissions) override;

  // Puts the new file in place; false (the old file stays, the new one
  // goes, the reason in errorString()) when any of it fails.
  bool commit();
  // Drops the new file; the old one stays.
  void cancelWriting();

  // After a failed open(): the name was refused because of what holds it (a
  // folder, a FIFO or device), not because the file could not be made.
  bool refusedKind() const;
  // After a failed open(): the folder holding the name took no new file.
  bool folderRefused() const;
  // After a failed open() or commit() with setNewNameOnly(): the name was
  // taken.
  bool nameTaken() const;

 protected:
  // A write that failed stops the file: later writes fail too, so that no
  // bytes go in after a gap.
  qint64 writeData(const char* data, qint64 len) override;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  bool fail(int err);
  bool fail(const QString& why);
  void drop();
};

// Opens `file` for writing its replacement (WriteOnly). False, with the
// reason in `why`, when the file cannot be opened.
bool openWhole(SaveFile& file, QString* why = nullptr);

// Writes every byte of `bytes` to `file`. False when the file does not take
// them all; `why` then gets the system's reason.
bool writeWhole(QFileDevice& file, const QByteArray& bytes, QString* why = nullptr);

// The reason the last write to `file` failed, in the system's words: bytes a
// short write left in the file's buffer are written once more to learn it.
QString writeFailure(QFileDevice& file);

// True when the file was written whole and put in place; otherwise the old
// file stays, the new one is dropped, and `why` gets the reason.
bool commitWhole(SaveFile& file, QString* why = nullptr);

// Opens for reading the file a save of `name` replaces: a link of the
// user's own (or the system's) is followed, another user's link is not
// (ELOOP), and only a regular file is opened (close-on-exec). -1 with errno
// set otherwise (ENOENT when nothing has the name).
int openSavedFile(const QString& name);
// Why openSavedFile(name) failed with `err`, for a message: the refused link
// named, "it is not a regular file", or the system's words.
QString whyNotRead(const QString& name, int err);
// The owner's user name of the link whyNotRead named after a refusal of
// `name` (ELOOP) in this thread; empty when there is none to name.
QString refusedLinkOwner(const QString& name);

// Saves `bytes` whole as the file `name` (opened, written and committed as
// above); false with the reason in `why` when it could not.
bool saveWhole(const QString& name, const QByteArray& bytes, QString* why = nullptr);

}  // namespace sys
