/*
 * Implements the text-file object the import reads sources and spec files through: Assign binds a
 * name, Reset opens it for reading, Rewrite opens it for writing, and Close ends either. Reading
 * scans the whole file once to choose UTF-8 or Latin-1, then decodes it chunk by chunk into a
 * character buffer that PeekChar, ReadChar and Eof consume, with byteCounter tracking the bytes
 * still unread. Writing always goes out as UTF-8 through a save file that takes effect only when
 * Close commits it. Errors are reported by a message box and move status to kFailed, after which
 * most calls return false quietly.
 */
#include "import/Files.h"

#include "core/Utility.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace obimport {

namespace {

// Both the encoding scan and fillBuffer read at most this many bytes per call.
constexpr qint64 kChunk = 64 * 1024;

// Checks a stretch of bytes for UTF-8; `need` carries the continuation bytes
// still expected from one stretch to the next.
bool utf8Continues(const char* data, qint64 size, int& need) {
  for (qint64 i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (need > 0) {
      if ((b & 0xC0) != 0x80) return false;
      --need;
    } else if (b < 0x80) {
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if ((b & 0xF0) == 0xE0) {
      need = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

struct FileObject::Impl {
  QFile in;
  QSaveFile out;
  bool reading = false;
  bool writing = false;
  bool latin1 = false;
  // Set only when a read returns no bytes without error; PeekChar uses it to tell a final Ctrl-Z
  // from one in the middle.
  bool fileDone = false;  // every byte of the file has been decoded
  QStringDecoder decoder;
  QByteArray raw;  // the last chunk read
  // buf holds decoded characters and pos the next one to hand out; characters before pos are
  // dropped at the next fill.
  QString buf;
  qsizetype pos = 0;
};

void ShowFileError(const QString& text) { utility::ShowErrorBox(text); }

FileObject::FileObject() : d(std::make_unique<Impl>()) {}

FileObject::FileObject(const QString& name_, const QString& kind_) : name(name_), kind(kind_), d(std::make_unique<Impl>()) {}

FileObject::~FileObject() = default;

void FileObject::fail(const QString& text) {
  status = kFailed;
  ShowFileError(text);
}

bool FileObject::isOpen() const { return d->reading || d->writing; }

bool FileObject::readAsLatin1() const { return d->latin1; }

bool FileObject::Assign() {
  // Calling it again on a bound or failed object changes nothing and reports success.
  if (status != kClosed) return true;
  if (name.isEmpty()) {
    status = kBindFailed;
    ShowFileError(QStringLiteral("Unable to open the ") + kind + QStringLiteral(" called ") + name);
    return false;
  }
  status = kBound;
  return true;
}

bool FileObject::Reset() {
  if (status == kClosed) {
    ShowFileError(QStringLiteral("attempting to reset the ") + kind + QStringLiteral(" while it is closed"));
    return false;
  }
  // A failed object is left as it is and no file is opened.
  if (status != kBound) return true;
  d->in.close();
  d->reading = false;
  d->buf.clear();
  d->pos = 0;
  d->fileDone = false;
  const auto resetFailed = [this] {
    d->in.close();
    fail(QStringLiteral("unable to reset the ") + kind + QStringLiteral(" called ") + name);
    return false;
  };
  if (QFileInfo(name).isDir()) return resetFailed();
  d->in.setFileName(name);
  if (!d->in.open(QIODevice::ReadOnly)) return resetFailed();

  // One pass decides the encoding: UTF-8 when every byte fits it, else Latin-1.
  int need = 0;
  bool utf8 = true;
  QByteArray chunk;
  // The scan stops at the first chunk that is not UTF-8, so a file that fails early is not read to
  // its end.
  while (utf8) {
    chunk = d->in.read(kChunk);
    if (chunk.isEmpty()) break;
    utf8 = utf8Continues(chunk.constData(), chunk.size(), need);
  }
  if (d->in.error() != QFileDevice::NoError || !d->in.seek(0)) return resetFailed();
  // A file whose last sequence is cut short (need still above zero) is read as Latin-1, like any
  // invalid byte.
  d->latin1 = !utf8 || need != 0;
  if (!d->latin1) {
    const QByteArray bom = d->in.peek(3);
    // The byte order mark is skipped only in UTF-8 mode; in Latin-1 those three bytes would be
    // read as characters.
    if (bom == QByteArray("\xEF\xBB\xBF", 3)) d->in.read(3);
  }
  d->decoder = QStringDecoder(d->latin1 ? QStringDecoder::Latin1 : QStringDecoder::Utf8);
  d->reading = true;
  // Starts at the full size and is lowered by ReadChar as characters are consumed, giving the
  // bytes still unread.
  byteCounter = d->in.size();
  return true;
}

bool FileObject::fillBuffer() {
  if (d->fileDone) return false;
  if (d->pos > 0) {
    d->buf.remove(0, d->pos);
    d->pos = 0;
  }
  // The bytes and the characters go to buffers that are kept, so a long file
  // is read without allocating memory per chunk.
  d->raw.resize(kChunk);
  const qint64 got = d->in.read(d->raw.data(), kChunk);
  if (got <= 0) {
    if (got < 0 || d->in.error() != QFileDevice::NoError) {
      d->reading = false;
      fail(QStringLiteral("unable to read the ") + kind + QStringLiteral(" called ") + name);
      return false;
    }
    d->fileDone = true;
    return false;
  }
  const qsizetype kept = d->buf.size();
  // requiredSpace gives an upper bound, and the buffer is then shrunk to what the decoder
  // produced; the decoder keeps any sequence cut at the chunk edge for the next call.
  d->buf.resize(kept + d->decoder.requiredSpace(got));
  const QChar* end = d->decoder.appendToBuffer(d->buf.data() + kept, QByteArrayView(d->raw.constData(), got));
  d->buf.resize(end - d->buf.constData());
  // False can also mean a chunk decoded to no characters, so callers loop on fileDone rather than
  // on this result.
  return d->pos < d->buf.size();
}

bool FileObject::PeekChar(QChar& ch) {
  if (status != kBound || !d->reading) return false;
  if (d->buf.size() - d->pos >= 2) {  // not the file's last character
    ch = d->buf.at(d->pos);
    return true;
  }
  // Two characters ahead, so a Ctrl-Z can be told to be the file's last.
  while (d->buf.size() - d->pos < 2 && !d->fileDone) {
    // A failure changes status and stops the loop; a plain end of file sets fileDone and ends it.
    if (!fillBuffer() && status != kBound) return false;
  }
  if (d->pos >= d->buf.size()) return false;
  ch = d->buf.at(d->pos);
  // A Ctrl-Z as the last character of a file is the old end-of-file mark.
  if (ch.unicode() == 0x1A && d->fileDone && d->pos == d->buf.size() - 1) return false;
  return true;
}

bool FileObject::ReadChar(QChar& ch) {
  if (status == kBound && d->reading && d->buf.size() - d->pos >= 2) {
    // Decoded and not the file's last character: the common case.
    ch = d->buf.at(d->pos++);
    const ushort u = ch.unicode();
    // Example: in UTF-8 mode U+00E9 counts as 2 bytes and U+20AC as 3; in Latin-1 mode every
    // character counts 1.
    byteCounter -= d->latin1 || u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
    return true;
  }
  if (status == kClosed) {
    ShowFileError(QStringLiteral("attempting to read from the ") + kind + QStringLiteral(" named ") + name +
                  QStringLiteral(" while not open"));
    return false;
  }
  if (status != kBound) return false;
  if (!d->reading) {
    fail(QStringLiteral("unable to read the ") + kind + QStringLiteral(" called ") + name);
    return false;
  }
  // The slow path refills and applies the Ctrl-Z rule through PeekChar before advancing.
  if (!PeekChar(ch)) return false;
  ++d->pos;
  const ushort u = ch.unicode();
  byteCounter -= d->latin1 || u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
  return true;
}

bool FileObject::Eof() {
  QChar ch;
  // A trailing Ctrl-Z therefore reads as end of file, and so does any failed or unopened object.
  return !PeekChar(ch);
}

bool FileObject::Rewrite() {
  if (status == kClosed) {
    ShowFileError(QStringLiteral("attempting to write from the ") + kind + QStringLiteral(" named ") + name +
                  QStringLiteral(" while not open"));
    return false;
  }
  // Rewrite needs a bound object, as after Assign; the read side is closed first so one name is
  // not open both ways.
  if (status != kBound) return false;
  d->in.close();
  d->reading = false;
  d->out.setFileName(name);
  if (QFileInfo(name).isDir() || !d->out.open(QIODevice::WriteOnly)) {
    fail(QStringLiteral("unable to write the ") + kind + QStringLiteral(" called ") + name);
    return false;
  }
  d->writing = true;
  return true;
}

bool FileObject::writeText(const QString& text) {
  if (status == kClosed) {
    ShowFileError(QStringLiteral("attempting to write from the ") + kind + QStringLiteral(" named ") + name +
                  QStringLiteral(" while not open"));
    return false;
  }
  if (status != kBound) return false;
  const QByteArray bytes = text.toUtf8();
  if (!d->writing || d->out.write(bytes) != bytes.size()) {
    // Cancelling makes the later commit in Close fail, so the file on disk is left as it was
    // before Rewrite.
    d->out.cancelWriting();
    fail(QStringLiteral("unable to write the ") + kind + QStringLiteral(" called ") + name);
    return false;
  }
  return true;
}

bool FileObject::WriteChar(QChar ch) { return writeText(QString(ch)); }

// Numbers and strings are written as one line each, ending in CR LF.
bool FileObject::WriteInt(int value) { return writeText(QString::number(value) + QStringLiteral("\r\n")); }

bool FileObject::WriteStr(const QString& text) { return writeText(text + QStringLiteral("\r\n")); }

bool FileObject::Close() {
  if (status != kBound) {
    // A failed object lets go of its file without a further message.
    if (d->writing) d->out.cancelWriting();
    d->out.setFileName(QString());
    d->in.close();
    d->reading = d->writing = false;
    return status == kClosed;
  }
  bool ok = true;
  if (d->writing) {
    d->writing = false;
    // The file named by Rewrite is replaced only here, when the save file commits.
    ok = d->out.commit();
  }
  d->in.close();
  d->reading = false;
  d->buf.clear();
  d->pos = 0;
  if (!ok) {
    fail(QStringLiteral("unable to close the ") + kind + QStringLiteral(" called ") + name);
    return false;
  }
  status = kClosed;
  return true;
}

}  // namespace obimport
