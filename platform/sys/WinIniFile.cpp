/*
 * Keeps an ini file as a list of parsed lines that hold each line's text exactly as read, so reads
 * look names up in that list and writes edit a copy of it and save the whole copy back. Data::load
 * reads the file, notes its byte-order mark, encoding, line-end style and whether it ended with a
 * line end, and splits it into Line entries that parseLine classifies. Every public read or write
 * first calls refresh, which reloads only when the file's stamp differs from the one taken at the
 * last load or save. Writes build a new line list, and save makes it current only after the new
 * bytes are written and committed, so a thrown IniFileError leaves both the file and the object as
 * they were.
 */
#include "platform/sys/WinIniFile.h"

#include "platform/sys/FileStamp.h"
#include "platform/sys/SaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

#include <unistd.h>

#include <cerrno>


namespace sys {

namespace {

// Other marks lines that are kept but never matched: text without '=' or with nothing but blanks
// before it.
enum class Kind { Other, Blank, Comment, Section, Key };

// One physical line; its text is kept verbatim so that an untouched line is written back exactly
// as it was read.
struct Line {
  QString text;
  Kind kind = Kind::Other;
  QString name;       // section or key name, trimmed
  int valueStart = 0; // for a key: where its value starts in `text`
};

// Classifies by the trimmed text: a leading ';' makes a comment and a leading '[' a header;
// otherwise the line is a key when a non-blank name comes before its first '='. Example: "  Size =
// 12" gives Key "Size" with valueStart 9, the index of '1', since the blank after '=' is skipped.
Line parseLine(const QString& text) {
  Line line;
  line.text = text;
  const QString t = text.trimmed();
  if (t.isEmpty()) {
    line.kind = Kind::Blank;
  } else if (t.startsWith(QLatin1Char(';'))) {
    line.kind = Kind::Comment;
  } else if (t.startsWith(QLatin1Char('['))) {
    line.kind = Kind::Section;
    const int close = t.indexOf(QLatin1Char(']'));
    // A header without ']' still names a section, from everything after '['; "[ A ]x" gives "A".
    line.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
  } else {
    // The '=' is looked for in the untrimmed text so that valueStart indexes `text` directly; any
    // later '=' belongs to the value.
    const int eq = text.indexOf(QLatin1Char('='));
    const QString name = eq < 0 ? QString() : text.left(eq).trimmed();
    if (!name.isEmpty()) {
      line.kind = Kind::Key;
      line.name = name;
      int start = eq + 1;
      while (start < text.size() && text.at(start).isSpace()) ++start;
      line.valueStart = start;
    }
  }
  return line;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Only one pair of the same quote at both ends is removed: 'a' gives a, while a value opened with
// one kind of quote and closed with the other, or a lone quote, is kept whole.
QString stripQuotes(const QString& value) {
  if (value.size() >= 2) {
    const QChar q = value.front();
    if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q) return value.mid(1, value.size() - 2);
  }
  return value;
}

// Both CR and LF count, since load splits lines at either.
bool hasLineBreak(const QString& s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); }

}  // namespace

// State shared by all methods: `lines` mirrors the file as of `stamp`, and bom, latin1, eol and
// finalEol decide how save turns lines back into bytes.
struct WinIniFile::Data {
  QString path;
  QList<Line> lines;
  bool bom = false;
  bool latin1 = false;
  QString eol = QStringLiteral("\n");
  bool finalEol = true;
  bool unreadable = false;  // exists but could not be read: writes refused
  FileStamp stamp;

  // Resets every field first so a reload never mixes old and new formatting; a missing file leaves
  // an empty list with LF line ends, which writes then build on.
  void load() {
    lines.clear();
    bom = false;
    latin1 = false;
    eol = QStringLiteral("\n");
    finalEol = true;
    unreadable = false;
    stamp = FileStamp::of(path);
    if (!stamp.exists) return;
    // Read as the save replaces it: a link another user put at the name is
    // not followed (the file then starts empty and the next save replaces
    // the link), so what it leads to never goes into the new file.
    const int fd = openSavedFile(path);
    // ENOENT and ELOOP read as an empty file that can still be written; any other failure marks
    // the file unreadable, and checkWritable then refuses writes that would replace contents never
    // read.
    if (fd < 0 && (errno == ENOENT || errno == ELOOP)) return;
    QFile f;
    // With AutoCloseHandle the QFile owns fd once open succeeds; only when that open fails is fd
    // closed here.
    if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      if (fd >= 0) ::close(fd);
      unreadable = true;
      return;
    }
    QByteArray bytes = f.readAll();
    // The UTF-8 byte-order mark is removed before decoding and remembered so that save writes it
    // back.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
      bom = true;
      bytes.remove(0, 3);
    }
    QString text;
    {
      // Stateless decoding lets hasError report an invalid sequence anywhere in the buffer; the
      // same bytes are then read as Latin-1, which accepts every byte.
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      text = utf8.decode(bytes);
      if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
        latin1 = true;
      }
    }
    // The first line end sets the style used for the whole file on writing.
    const int firstBreak = [&] {
      for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r')) return i;
      }
      return -1;
    }();
    if (firstBreak >= 0) {
      if (text.at(firstBreak) == QLatin1Char('\r')) {
        // Example: "a\r\nb\nc" is written back with CR LF for every line because only the first
        // break counts; a lone CR first gives CR.
        eol = (firstBreak + 1 < text.size() && text.at(firstBreak + 1) == QLatin1Char('\n')) ? QStringLiteral("\r\n")
                                                                                                : QStringLiteral("\r");
      }
    }
    int start = 0;
    const int n = text.size();
    // Lines split at CR, LF or CR LF; finalEol becomes true only when the last break ends the
    // text, so "a\nb" is saved without a trailing line end and "a\nb\n" with one. An empty file
    // counts as ending with one, so new content gets a trailing line end.
    finalEol = false;
    while (start < n) {
      int i = start;
      while (i < n && text.at(i) != QLatin1Char('\n') && text.at(i) != QLatin1Char('\r')) ++i;
      lines.append(parseLine(text.mid(start, i - start)));
      if (i >= n) break;
      // CR followed by LF is a single break, so "a\r\nb" yields two lines, not an empty one
      // between them.
      if (text.at(i) == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
      start = i + 1;
      if (start >= n) finalEol = true;
    }
    if (n == 0) finalEol = true;
  }

  void refresh() {
    // Reloading loses nothing, since each write has saved its lines before returning.
    if (!(FileStamp::of(path) == stamp)) load();
  }

  // Index of the first header of `section`, or -1.
  int findSection(const QString& section) const {
    const QString name = section.trimmed();
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Kind::Section && sameName(lines[i].name, name)) return i;
    }
    return -1;
  }

  // One past the last line of the section whose header is at `header`.
  int sectionEnd(int header) const {
    // Lines up to the next header, comments and blanks included, belong to the section; the last
    // section runs to the end of the list.
    int i = header + 1;
    while (i < lines.size() && lines[i].kind != Kind::Section) ++i;
    return i;
  }

  // Only the section at `header` is searched, so keys of a later duplicate of that section are
  // never found; the first matching key wins.
  int findKey(int header, const QString& key) const {
    const QString name = key.trimmed();
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
      if (lines[i].kind == Kind::Key && sameName(lines[i].name, name)) return i;
    }
    return -1;
  }

  void checkWritable() const {
    if (unreadable) {
      throw IniFileError(QStringLiteral("Unable to read %1; it was left unchanged").arg(path).toStdString());
    }
  }

  // Saves `newLines` and makes them current; the file and the object are
  // unchanged when saving fails.
  void save(const QList<Line>& newLines) {
    // Lines are joined with the eol taken at load; an empty list produces an empty file with no
    // line end at all.
    QString text;
    for (int i = 0; i < newLines.size(); ++i) {
      if (i > 0) text += eol;
      text += newLines[i].text;
    }
    if (finalEol && !newLines.isEmpty()) text += eol;

    // A Latin-1 file stays Latin-1 only while every character fits in one byte; one character
    // above 0xFF makes this save, and `latin1` afterwards, UTF-8.
    bool useLatin1 = latin1;
    if (useLatin1) {
      for (QChar c : text) {
        if (c.unicode() > 0xFF) {
          useLatin1 = false;
          break;
        }
      }
    }
    QByteArray bytes;
    if (bom) bytes = "\xEF\xBB\xBF";
    bytes += useLatin1 ? text.toLatin1() : text.toUtf8();

    // The new text is written beside the file and renamed over it. Where no
    // file can be made beside it (a folder the user may not write), the save
    // fails rather than rewrite the file in place, which a full disk or a
    // crash would leave cut short.
    // A link another user put at the name is replaced, never written
    // through.
    SaveFile f(path);
    const auto failed = [&](const QString& why) {
      return IniFileError(QStringLiteral("Unable to write to %1: %2. The file was left unchanged.").arg(path, why).toStdString());
    };
    // folderRefused separates a folder where no new copy can be made, reported with the folder's
    // path, from other open failures.
    if (!f.open(QIODevice::WriteOnly)) {
      if (!f.folderRefused()) throw failed(f.errorString());
      const QString folder = QFileInfo(path).absolutePath();
      throw failed(QStringLiteral("no new copy can be made in its folder %1 (%2)").arg(folder, f.errorString()));
    }
    QString why;
    // The reason from writeWhole or commitWhole is preferred over the file's error string; lines,
    // latin1 and stamp change only after both succeed.
    if (!writeWhole(f, bytes, &why) || !commitWhole(f, &why)) throw failed(why.isEmpty() ? f.errorString() : why);
    lines = newLines;
    latin1 = useLatin1;
    // Taking the stamp after the rename keeps the next refresh from reloading the file just
    // written.
    stamp = FileStamp::of(path);
  }
};

// The file is read at once; a missing file is not an error and starts empty.
WinIniFile::WinIniFile(const QString& fileName) : d(std::make_unique<Data>()) {
  d->path = fileName;
  d->load();
}

WinIniFile::~WinIniFile() = default;

QString WinIniFile::fileName() const { return d->path; }

// Gives the text after valueStart, trimmed and then unquoted: `Name = "a b" ` gives a b.
QString WinIniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
  d->refresh();
  const int header = d->findSection(section);
  if (header < 0) return defaultValue;
  const int at = d->findKey(header, key);
  if (at < 0) return defaultValue;
  const Line& line = d->lines[at];
  return stripQuotes(line.text.mid(line.valueStart).trimmed());
}

// Takes an optional sign, then "$" or "0x" (any case) for hexadecimal, then at least one digit and
// nothing else. Digits stop with false once past 0xFFFFFFFF, so acc cannot overflow. Decimal is
// bounded by sign: "-2147483648" passes, "2147483648" does not. Hexadecimal is taken as 32 bits:
// "$FFFFFFFF" gives -1.
bool WinIniFile::parseInteger(const QString& text, int* value) {
  const QString t = text.trimmed();
  int i = 0;
  bool negative = false;
  if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
    negative = t.at(i) == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  // mid gives an empty string past the end, so these checks need no size test.
  if (t.mid(i, 1) == QLatin1String("$")) {
    base = 16;
    i += 1;
  } else if (t.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
    base = 16;
    i += 2;
  }
  if (i >= t.size()) return false;
  qint64 acc = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t.at(i).unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    }
    if (digit < 0) return false;
    acc = acc * base + digit;
    if (acc > 0xFFFFFFFFLL) return false;
  }
  if (base == 16) {
    // Eight hexadecimal digits fill the 32 bits, as with a Windows DWORD.
    acc = static_cast<qint32>(static_cast<quint32>(acc));
  } else if (acc > (negative ? 2147483648LL : 2147483647LL)) {
    return false;
  }
  if (negative) acc = -acc;
  // Example: "-0x80000000" becomes -2147483648 as 32 bits, is negated to 2147483648 and is
  // rejected here.
  if (acc < -2147483648LL || acc > 2147483647LL) return false;
  if (value) *value = static_cast<int>(acc);
  return true;
}

int WinIniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
  // The empty default makes an absent key fail parseInteger, so an absent and an unparsable value
  // both give defaultValue.
  const QString text = readString(section, key, QString());
  int v = 0;
  return parseInteger(text, &v) ? v : defaultValue;
}

bool WinIniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
  return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Names and value are checked before the file is touched, so rejected input never reaches refresh
// or save; the edits go to a copy of d->lines that save makes current.
void WinIniFile::writeString(const QString& section, const QString& key, const QString& value) {
  const QString sec = section.trimmed();
  const QString name = key.trimmed();
  if (sec.isEmpty() || hasLineBreak(sec) || sec.contains(QLatin1Char(']'))) {
    throw IniFileError(QStringLiteral("Invalid section name \"%1\" for %2").arg(section, d->path).toStdString());
  }
  if (name.isEmpty() || hasLineBreak(name) || name.contains(QLatin1Char('=')) || name.startsWith(QLatin1Char(';')) ||
      name.startsWith(QLatin1Char('['))) {
    throw IniFileError(QStringLiteral("Invalid key name \"%1\" for %2").arg(key, d->path).toStdString());
  }
  if (hasLineBreak(value)) {
    throw IniFileError(
        QStringLiteral("The value of %1 in section %2 holds a line break; %3 cannot store it").arg(name, sec, d->path).toStdString());
  }
  d->refresh();
  d->checkWritable();

  QList<Line> lines = d->lines;
  const int header = d->findSection(sec);
  if (header < 0) {
    // A new section is set off by one blank line unless the file is empty or already ends with a
    // blank line.
    if (!lines.isEmpty() && lines.last().kind != Kind::Blank) lines.append(parseLine(QString()));
    lines.append(parseLine(QLatin1Char('[') + sec + QLatin1Char(']')));
    lines.append(parseLine(name + QLatin1Char('=') + value));
  } else if (const int at = d->findKey(header, name); at >= 0) {
    Line& line = lines[at];
    // An unchanged value skips the save and leaves the file and its stamp alone; the raw text
    // after valueStart is compared, so stored quotes or trailing blanks count as a difference.
    if (line.text.mid(line.valueStart) == value) return;
    // Only the value is replaced; the key's spelling and the blanks around '=' are kept.
    line.text = line.text.left(line.valueStart) + value;
  } else {
    // insertAt ends after the last key line, so comments and blank lines that trail the section
    // stay below the new key; with no keys it goes right after the header.
    int insertAt = header + 1;
    const int end = d->sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
      if (lines[i].kind == Kind::Key) insertAt = i + 1;
    }
    lines.insert(insertAt, parseLine(name + QLatin1Char('=') + value));
  }
  d->save(lines);
}

void WinIniFile::writeInteger(const QString& section, const QString& key, int value) {
  writeString(section, key, QString::number(value));
}

void WinIniFile::writeBool(const QString& section, const QString& key, bool value) {
  writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void WinIniFile::eraseKey(const QString& section, const QString& key) {
  d->refresh();
  const int header = d->findSection(section);
  if (header < 0) return;
  d->checkWritable();
  QList<Line> lines = d->lines;
  const QString name = key.trimmed();
  bool changed = false;
  // Walks backwards so removeAt does not shift indexes still to visit; every duplicate of the key
  // in this section goes, and nothing is saved when none matched.
  for (int i = d->sectionEnd(header) - 1; i > header; --i) {
    if (lines[i].kind == Kind::Key && sameName(lines[i].name, name)) {
      lines.removeAt(i);
      changed = true;
    }
  }
  if (changed) d->save(lines);
}

// Copies every line except those from a matching header up to the next header, dropping each
// duplicate of the section with its comments and blanks; lines before the first header are kept.
void WinIniFile::eraseSection(const QString& section) {
  d->refresh();
  if (d->findSection(section) < 0) return;
  d->checkWritable();
  const QString name = section.trimmed();
  QList<Line> lines;
  bool skipping = false;
  for (const Line& line : d->lines) {
    if (line.kind == Kind::Section) skipping = sameName(line.name, name);
    if (!skipping) lines.append(line);
  }
  d->save(lines);
}

// Headers with an empty name, such as "[]", are left out.
QStringList WinIniFile::sectionNames() const {
  d->refresh();
  QStringList names;
  for (const Line& line : d->lines) {
    if (line.kind != Kind::Section || line.name.isEmpty()) continue;
    if (!names.contains(line.name, Qt::CaseInsensitive)) names.append(line.name);
  }
  return names;
}

QStringList WinIniFile::keyNames(const QString& section) const {
  d->refresh();
  QStringList names;
  const int header = d->findSection(section);
  if (header < 0) return names;
  const int end = d->sectionEnd(header);
  for (int i = header + 1; i < end; ++i) {
    const Line& line = d->lines[i];
    if (line.kind == Kind::Key && !names.contains(line.name, Qt::CaseInsensitive)) names.append(line.name);
  }
  return names;
}

bool WinIniFile::sectionExists(const QString& section) const {
  d->refresh();
  return d->findSection(section) >= 0;
}

bool WinIniFile::valueExists(const QString& section, const QString& key) const {
  d->refresh();
  const int header = d->findSection(section);
  return header >= 0 && d->findKey(header, key) >= 0;
}

void WinIniFile::updateFile() {}

}  // namespace sys
