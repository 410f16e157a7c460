#include "core/Files.h"

#include "core/Utility.h"
#include "platform/sys/SaveFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace files {

namespace {

constexpr qint64 kChunk = 64 * 1024;
// A line is decoded whole; a longer stretch without a line end is decoded in
// pieces of this size.
constexpr qsizetype kMaxPiece = 4 * 1024 * 1024;
// At most so many bytes of further lines are decoded with a line: the
// decoded text stays small.
constexpr qsizetype kDecodeSpan = 8 * 1024;

// Strictly valid UTF-8: shortest forms only, no surrogates, nothing above
// U+10FFFF.
bool strictUtf8(const unsigned char* p, qsizetype n) {
  for (qsizetype i = 0; i < n;) {
    // Plain ASCII, most of a text, eight bytes at a time.
    uint64_t eight;
    if (i + 8 <= n && (std::memcpy(&eight, p + i, 8), (eight & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    const unsigned b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    int len = 0;
    char32_t cp = 0, least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, cp = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      const unsigned c = p[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Windows-1252: Latin-1 except for 0x80-0x9F.
void appendWindows1252(QString& out, const unsigned char* p, qsizetype n) {
  static constexpr char16_t k80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  out.reserve(out.size() + n);
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned b = p[i];
    out += QChar(b >= 0x80 && b < 0xA0 ? k80[b - 0x80] : static_cast<char16_t>(b));
  }
}

// The character set of a text this reader cannot take, told by its first
// bytes: a UTF-16 or UTF-32 byte-order mark, or NUL bytes (UTF-16 without a
// mark has one in every other byte of plain text). Empty for anything else.
QString unreadableCharset(const QByteArray& head) {
  const auto starts = [&](const char* mark, int n) { return head.startsWith(QByteArray(mark, n)); };
  if (starts("\xFF\xFE\x00\x00", 4)) return QStringLiteral("UTF-32 (little-endian)");
  if (starts("\x00\x00\xFE\xFF", 4)) return QStringLiteral("UTF-32 (big-endian)");
  if (starts("\xFF\xFE", 2)) return QStringLiteral("UTF-16 (little-endian)");
  if (starts("\xFE\xFF", 2)) return QStringLiteral("UTF-16 (big-endian)");
  const qsizetype nul = head.indexOf('\0');
  if (nul < 0) return {};
  return nul % 2 == 0 ? QStringLiteral("UTF-16 (big-endian)") : QStringLiteral("UTF-16 (little-endian)");
}

}  // namespace

struct FileObject::Impl {
  QFile in;
  sys::SaveFile out;
  bool reading = false;
  bool writing = false;
  bool anyLatin1 = false;   // some line was read as Windows-1252
  bool lineLatin1 = false;  // the line being read was
  bool inputDone = false;   // every byte of the file has been read
  bool fileDone = false;    // ... and decoded
  QByteArray raw;           // bytes read and not yet decoded, from rawPos
  qsizetype rawPos = 0;
  QString buf;
  qsizetype pos = 0;
  // The characters of buf from here on are plain ASCII (see Skip).
  qsizetype asciiFrom = std::numeric_limits<qsizetype>::max();
  const char* readFailure = "unable to read the ";   // how a failed read is told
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

bool FileObject::readAsLatin1() const { return d->anyLatin1; }

bool FileObject::Assign() {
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
  if (status != kBound) return true;
  d->in.close();
  d->reading = false;
  d->buf.clear();
  d->pos = 0;
  d->asciiFrom = std::numeric_limits<qsizetype>::max();
  d->fileDone = false;
  // The reason, where the name alone does not say it (another user's link,
  // named with its owner), follows the message.
  const auto resetFailed = [this](const QString& why = QString()) {
    d->in.close();
    fail(QStringLiteral("unable to reset the ") + kind + QStringLiteral(" called ") + name +
         (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why));
    return false;
  };
  if (QFileInfo(name).isDir()) return resetFailed();
  // A report definition or an import source may lie in a folder other users
  // write: it is opened through its folder, a regular file only and never
  // through another user's link.
  QString why;
  const int fd = utility::OpenSharedFile(name, &why);
  if (fd < 0) {
    if (errno != ELOOP) return resetFailed();
    if (const QString owner = sys::refusedLinkOwner(name); !owner.isEmpty())
      why.replace(QLatin1String("belongs to another user"), QStringLiteral("belongs to ") + owner);
    return resetFailed(why);
  }
  if (!d->in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return resetFailed();
  }

  d->raw.clear();
  d->rawPos = 0;
  d->inputDone = false;
  d->anyLatin1 = d->lineLatin1 = false;
  const QString charset = unreadableCharset(d->in.peek(4096));
  if (!charset.isEmpty()) {
    d->in.close();
    fail(QStringLiteral("The ") + kind + QStringLiteral(" called ") + name + QStringLiteral(" is ") + charset +
         QStringLiteral(" text, which cannot be read here: text files are read as UTF-8 or Windows-1252 (Latin-1). "
                        "Save it in one of these and try again."));
    return false;
  }
  if (d->in.peek(3) == QByteArray("\xEF\xBB\xBF", 3)) d->in.read(3);
  if (d->in.error() != QFileDevice::NoError) return resetFailed();
  d->reading = true;
  byteCounter = d->in.size();
  return true;
}

// Decodes the next line (up to and with its line end): as UTF-8 when it is
// strictly valid UTF-8, else as Windows-1252, so that one stray byte changes
// only its own line. Valid lines after a valid one come with it.
bool FileObject::fillBuffer() {
  if (d->fileDone) return false;
  if (d->pos > 0) {
    d->buf.remove(0, d->pos);
    if (d->asciiFrom != std::numeric_limits<qsizetype>::max()) d->asciiFrom = std::max<qsizetype>(0, d->asciiFrom - d->pos);
    d->pos = 0;
  }
  auto lineEnd = [&]() -> qsizetype {
    const char* p = d->raw.constData() + d->rawPos;
    const size_t n = static_cast<size_t>(d->raw.size() - d->rawPos);
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', n));
    const auto* cr = static_cast<const char*>(std::memchr(p, '\r', lf ? static_cast<size_t>(lf - p) : n));
    const char* end = cr ? cr : lf;
    return end ? d->rawPos + (end - p) : -1;
  };
  qsizetype end;
  while ((end = lineEnd()) < 0 && !d->inputDone && d->raw.size() - d->rawPos < kMaxPiece) {
    if (d->rawPos > 0) {
      d->raw.remove(0, d->rawPos);
      d->rawPos = 0;
    }
    const qsizetype kept = d->raw.size();
    d->raw.resize(kept + kChunk);
    const qint64 got = d->in.read(d->raw.data() + kept, kChunk);
    d->raw.resize(kept + std::max<qint64>(got, 0));
    if (got < 0 || d->in.error() != QFileDevice::NoError) {
      d->reading = false;
      fail(QString::fromLatin1(d->readFailure) + kind + QStringLiteral(" called ") + name);
      return false;
    }
    if (got == 0) d->inputDone = true;
  }
  qsizetype take = end >= 0 ? end + 1 - d->rawPos : d->raw.size() - d->rawPos;
  const auto* p = reinterpret_cast<const unsigned char*>(d->raw.constData()) + d->rawPos;
  if (end < 0 && !d->inputDone) {
    // A piece of a very long line: never cut a character in two.
    qsizetype cut = take;
    while (cut > 0 && take - cut < 4 && (p[cut - 1] & 0xC0) == 0x80) --cut;
    if (cut > 0 && p[cut - 1] >= 0xC0) take = cut - 1;
    if (take == 0) take = d->raw.size() - d->rawPos;
  }
  if (take == 0) {
    d->fileDone = true;
    return d->pos < d->buf.size();
  }
  d->lineLatin1 = !strictUtf8(p, take);
  if (!d->lineLatin1 && end >= 0) {
    // The whole lines read after it that are valid UTF-8 as well are decoded
    // with it, so that reading goes on in the decoded text: all of them at
    // once, or else one by one up to the first that is not.
    const qsizetype from = d->rawPos;
    const char* raw = d->raw.constData();
    qsizetype last = std::min(d->raw.size(), from + take + kDecodeSpan) - 1;
    while (last >= from + take && raw[last] != '\n' && raw[last] != '\r') --last;
    if (last >= from + take) {
      if (strictUtf8(p + take, last + 1 - from - take)) {
        take = last + 1 - from;
      } else {
        for (qsizetype next = from + take; next <= last;) {
          qsizetype e = next;
          while (raw[e] != '\n' && raw[e] != '\r') ++e;
          if (!strictUtf8(p + (next - from), e + 1 - next)) break;
          next = e + 1;
          take = next - from;
        }
      }
    }
  }
  const qsizetype before = d->buf.size();
  if (d->lineLatin1) {
    d->anyLatin1 = true;
    appendWindows1252(d->buf, p, take);
    d->asciiFrom = std::numeric_limits<qsizetype>::max();
  } else {
    d->buf += QString::fromUtf8(reinterpret_cast<const char*>(p), take);
    // A character each byte: every byte was ASCII.
    d->asciiFrom = d->buf.size() - before == take ? std::min(d->asciiFrom, before) : std::numeric_limits<qsizetype>::max();
  }
  d->rawPos += take;
  if (d->inputDone && d->rawPos >= d->raw.size()) d->fileDone = true;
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
    byteCounter -= d->lineLatin1 || u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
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
  if (!PeekChar(ch)) return false;
  ++d->pos;
  const ushort u = ch.unicode();
  byteCounter -= d->lineLatin1 || u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
  return true;
}

QStringView FileObject::Ready() const {
  // The last character decoded stays for ReadChar, which looks past it.
  if (status != kBound || !d->reading || d->buf.size() - d->pos < 2) return {};
  return QStringView(d->buf).mid(d->pos, d->buf.size() - d->pos - 1);
}

void FileObject::Skip(qsizetype n) {
  // A byte each, and one more for each character past 0x7F and past 0x7FF.
  qint64 bytes = n;
  if (!d->lineLatin1) {
    const QChar* p = d->buf.constData();
    for (qsizetype i = d->pos, end = std::min(d->pos + n, d->asciiFrom); i < end; ++i) {
      const ushort u = p[i].unicode();
      bytes += (u >= 0x80) + (u >= 0x800);
    }
  }
  d->pos += n;
  byteCounter -= bytes;
}

bool FileObject::Eof() {
  QChar ch;
  return !PeekChar(ch);
}

bool FileObject::readLine(QString& text, const char* failure) {
  if (status == kClosed) {
    ShowFileError(QStringLiteral("attempting to read from the ") + kind + QStringLiteral(" named ") + name +
                  QString::fromLatin1(failure == nullptr ? " while closed" : " while not open"));
    return false;
  }
  if (status != kBound) return true;
  const char* what = failure ? failure : "Unable to readln the ";
  if (!d->reading) {
    fail(QString::fromLatin1(what) + kind + QStringLiteral(" called ") + name);
    return false;
  }
  d->readFailure = what;
  QString line;
  QChar ch;
  while (ReadChar(ch)) {
    if (ch == QLatin1Char('\n')) break;
    if (ch == QLatin1Char('\r')) {
      if (PeekChar(ch) && ch == QLatin1Char('\n')) ReadChar(ch);
      break;
    }
    line += ch;
  }
  d->readFailure = "unable to read the ";
  if (status != kBound) {
    d->in.close();
    d->reading = false;
    return false;
  }
  text = line;
  return true;
}

bool FileObject::ReadLn(QString& text) { return readLine(text, nullptr); }

bool FileObject::ReadLogical(bool& flag) {
  QString line;
  if (!readLine(line, "unable to ReadLogical the ")) return false;
  if (status == kBound) flag = line == QLatin1String("TRUE");
  return true;
}

bool FileObject::Rewrite() {
  if (status == kClosed) {
    ShowFileError(QStringLiteral("attempting to write from the ") + kind + QStringLiteral(" named ") + name +
                  QStringLiteral(" while not open"));
    return false;
  }
  if (status != kBound) return false;
  d->in.close();
  d->reading = false;
  d->out.setFileName(name);
  if (!d->out.open(QIODevice::WriteOnly)) {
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
    d->out.cancelWriting();
    fail(QStringLiteral("unable to write the ") + kind + QStringLiteral(" called ") + name);
    return false;
  }
  return true;
}

bool FileObject::WriteChar(QChar ch) { return writeText(QString(ch)); }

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
    ok = sys::commitWhole(d->out);
  }
  d->in.close();
  d->reading = false;
  d->buf.clear();
  d->pos = 0;
  d->asciiFrom = std::numeric_limits<qsizetype>::max();
  if (!ok) {
    fail(QStringLiteral("unable to close the ") + kind + QStringLiteral(" called ") + name);
    return false;
  }
  status = kClosed;
  return true;
}

}  // namespace files
