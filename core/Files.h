#pragma once
// A text file the programs read or write: the import source, the import
// specification file, a report definition. It carries a name (the path) and a
// kind (a word for messages, "Source file", "Report File"), reports each of
// its own failures in an error box naming the kind and the file, and after a
// failure ignores further reads and writes.
//
// Reading takes UTF-8 (with or without a byte-order mark) line by line: a
// line that is not strictly valid UTF-8 is read as Windows-1252, so one
// stray byte changes only its own line. Writing produces UTF-8 with
// CR LF line ends; the file is replaced only when Close completes it, so a
// failed write leaves the earlier file as it was.
#include <QString>

#include <memory>

namespace files {

class FileObject {
 public:
  // Status values.
  static constexpr int kClosed = 0;
  static constexpr int kBound = -1;        // bound and usable
  static constexpr int kFailed = 1;        // reset, read, write or close failed
  static constexpr int kBindFailed = 2;

  FileObject();
  FileObject(const QString& name, const QString& kind);
  ~FileObject();
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  QString name;
  QString kind;
  int status = kClosed;
  qint64 byteCounter = 0;  // bytes not yet read

  // Binds the name (status 0 only; other states are left as they are).
  bool Assign();
  // Opens the bound file for reading from its start.
  bool Reset();
  // Opens the bound file for writing; its content replaces the file on Close.
  bool Rewrite();
  // The next character; false at the end of the file or after a failure.
  bool ReadChar(QChar& ch);
  // The next character without taking it; false at the end.
  bool PeekChar(QChar& ch);
  // True at the end of the file, and for a file that is not open for reading.
  bool Eof();
  // The characters decoded and ready to be read, from the next one up to
  // (not with) the last one decoded: what ReadChar would give one by one.
  // Skip(n) takes the first n of them, as n calls of ReadChar would.
  QStringView Ready() const;
  void Skip(qsizetype n);
  // The next line without its line end (CR, LF or CR LF); past the end of
  // the file an empty line. A read failure closes the file.
  bool ReadLn(QString& text);
  // The next line as a logical: true only for exactly "TRUE".
  bool ReadLogical(bool& flag);
  bool WriteChar(QChar ch);
  bool WriteInt(int value);      // one line
  bool WriteStr(const QString& text);  // one line
  bool Close();

  bool isOpen() const;
  // Some line read so far was read as Windows-1252 (it is not valid UTF-8).
  bool readAsLatin1() const;

 private:
  bool fillBuffer();
  bool readLine(QString& text, const char* failure);
  bool writeText(const QString& text);
  void fail(const QString& text);
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Exclamation sound and an error box with OK.
void ShowFileError(const QString& text);

}  // namespace files
