#pragma once
// Ends a QSaveFile: its new contents replace the file only when every byte
// reached the disk. QSaveFile::commit() alone reports success when the last
// buffered bytes cannot be written as the file closes (a full disk), and puts
// the short file in place of the old one; flushing first sees that failure.
//
// A write the disk cuts short (room for part of the bytes) leaves Qt with no
// reason to give: its error text is "Unknown error". The routines here write
// the rest once more, so the failure carries the system's own reason ("No
// space left on device").
class QByteArray;
class QFileDevice;
class QSaveFile;
class QString;

namespace sys {

// Opens `file` for writing its replacement. A target that is there and is
// not a regular file (a folder, a device, a FIFO) is refused: putting a new
// file in its place would take it away. False, with the reason in `why`,
// when the file cannot be opened.
bool openWhole(QSaveFile& file, QString* why = nullptr);

// Writes every byte of `bytes` to `file`. False when the file does not take
// them all; `why` then gets the system's reason.
bool writeWhole(QFileDevice& file, const QByteArray& bytes, QString* why = nullptr);

// The reason the last write to `file` failed, in the system's words: bytes a
// short write left in the file's buffer are written once more to learn it.
QString writeFailure(QFileDevice& file);

// True when the file was written whole and renamed into place; otherwise
// the old file stays, the new one is dropped, and `why` gets the reason.
bool commitWhole(QSaveFile& file, QString* why = nullptr);

}  // namespace sys
