#pragma once
// Ends a QSaveFile: its new contents replace the file only when every byte
// reached the disk. QSaveFile::commit() alone reports success when the last
// buffered bytes cannot be written as the file closes (a full disk), and puts
// the short file in place of the old one; flushing first sees that failure.
class QSaveFile;
class QString;

namespace sys {

// True when the file was written whole and renamed into place; otherwise
// the old file stays, the new one is dropped, and `why` gets the reason.
bool commitWhole(QSaveFile& file, QString* why = nullptr);

}  // namespace sys
