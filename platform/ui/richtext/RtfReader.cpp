/*
 * Reads RTF bytes into a QTextDocument in one pass, keeping the text's formats, tables, pictures,
 * tab stops, page layout and the insert points marked by INSERTPOINT fields. Reader walks the
 * bytes with a stack of State copied on each brace, so formats and destinations set inside a group
 * end with it. Text is collected in pending_ under one format and written through cur_ only by
 * flush(), whose prepare() first opens a deferred paragraph or enters, extends or leaves a table.
 * The first problem met is kept as the result while the text read before it stays in the document.
 * readRtf shows non-RTF input as plain text, and the loadRtf overloads open a path or descriptor
 * and read the whole file into it.
 */
#include "platform/ui/richtext/RtfReader.h"

#include "platform/sys/SaveFile.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QUrl>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ui/richtext/InsertPointFormat.h"
#include "platform/ui/rtf/RtfEncoder.h"

namespace ui::richtext {

namespace {

constexpr int kMaxDepth = 2000;        // deeper nesting is damage, not a document
// \cellx words past this count in one row are ignored, so a table never has more columns.
constexpr int kMaxColumns = 63;        // cells in a table row
// Font numbers are clamped to 0..kMaxFonts and the font table stops taking entries once it holds
// this many.
constexpr int kMaxFonts = 32768;
// Digits stop accumulating once the value reaches this, and the result is cut to it: nine 9s then
// one more digit gives 9999999999, which fits a qint64 and is cut to 1000000000, so no parameter
// can overflow.
constexpr qint64 kMaxParam = 1000000000;

// Where a group's text and control words go; Skip and Dropped both discard them, but entering
// Dropped also sets dropped_.
enum class Dest : quint8 { Text, Skip, Dropped, FontTable, FontName, ColorTable, FieldInst, Picture };

// One per open group: a '{' pushes a copy of the state below it and a '}' pops it, so anything set
// here ends with its group.
struct State {
  Dest dest = Dest::Text;
  QTextCharFormat cf;
  QTextBlockFormat bf;
  bool intbl = false;
  int uc = 1;
  int field = -1;          // index into fields_ of the field whose group this is
  int insertPoint = 0;     // insert point number of a field result
  // Kind from the INSERTPOINT instruction, used only while insertPoint is above zero.
  int insertKind = 0;
  int fontNumber = 0;      // in the font table
};

struct Field {
  // Gathered from the \fldinst text, at most about 1000 characters.
  QString instruction;
};

// The picture being read: hex digits or \bin bytes, goal sizes in twips and scales in percent.
struct Picture {
  QByteArray hex;
  QByteArray binary;
  int goalW = 0, goalH = 0, scaleX = 100, scaleY = 100;
};

qint64 clampParam(qint64 v, qint64 lo, qint64 hi) { return std::max(lo, std::min(hi, v)); }

// Holds a reference to the input, so it must not outlive the QByteArray given to it.
class Reader {
 public:
  Reader(const QByteArray& data, QTextDocument* doc) : in_(data), doc_(doc), cur_(doc) {}

  // The bottom State pushed here sits under the document's own group, so that group is stack size
  // 2.
  ReadResult run() {
    doc_->clear();
    cur_ = QTextCursor(doc_);
    stack_.reserve(64);
    State top;
    stack_.push_back(top);
    parse();
    // Input that ends or stops before the document's closing brace still has its last text and
    // paragraph written.
    if (!closed_) closeParagraph(true);
    if (dropped_) setDroppedParts(doc_, true);
    if (pageSeen_) setPageLayout(doc_, page_);
    ReadResult r;
    // ok is false whenever any problem was recorded, though the document keeps what was read.
    r.ok = problem_.isEmpty();
    r.problem = problem_;
    return r;
  }

 private:
  State& st() { return stack_.back(); }

  void fail(const QString& why) {
    // Only the first problem is kept; later ones would describe damage that follows from it.
    if (problem_.isEmpty()) problem_ = why;
  }

  void parse() {
    const qsizetype n = in_.size();
    const char* p = in_.constData();
    // Each \'hh, control symbol, control word and plain character counts as one; a group boundary
    // clears the count.
    int skipChars = 0;   // characters still to skip after \u
    while (pos_ < n) {
      const char c = p[pos_];
      if (c == '{') {
        ++pos_;
        if (int(stack_.size()) >= kMaxDepth) {
          fail(QStringLiteral("its groups are nested too deeply"));
          return;
        }
        // Pending text is written before the push, so it keeps the format of the group it was read
        // in.
        flush();
        stack_.push_back(stack_.back());
        skipChars = 0;
        continue;
      }
      if (c == '}') {
        ++pos_;
        flush();
        // Stack size 2 is the document's own group: it ends the read and anything after it is
        // ignored.
        if (stack_.size() <= 2) {
          // The document's closing brace (or a stray one before it).
          closeParagraph(true);
          closed_ = true;
          return;
        }
        endGroup();
        skipChars = 0;
        continue;
      }
      if (c == '\\') {
        // A lone backslash at the very end is dropped and ends the loop.
        if (pos_ + 1 >= n) {
          ++pos_;
          break;
        }
        const char d = p[pos_ + 1];
        if (isalpha(uchar(d))) {
          controlWord(skipChars);
          if (stop_) return;
          continue;
        }
        pos_ += 2;
        // An invalid digit makes hexByte return -1 and the byte is dropped, though still counted
        // as a skipped fallback character.
        if (d == '\'') {
          int v = hexByte();
          if (skipChars > 0) {
            --skipChars;
            continue;
          }
          if (v >= 0) text(QChar(ui::rtf::fromCp1252(uchar(v))));
          continue;
        }
        if (skipChars > 0) {
          --skipChars;
          continue;
        }
        switch (d) {
          case '\\': case '{': case '}': text(QChar(d)); break;
          case '~': text(QChar(0x00A0)); break;
          case '_': text(QChar(0x2011)); break;
          // An optional hyphen is not kept.
          case '-': break;
          // Marks only the next control word as ignorable; handle() skips its group if it is not
          // known.
          case '*': ignorable_ = true; break;
          // A backslash before a line end is a paragraph mark.
          case '\n': case '\r': paragraph(false); break;
          case '\t': text(QChar('\t')); break;
          default: break;
        }
        continue;
      }
      ++pos_;
      // Raw line ends in RTF are not text.
      if (c == '\r' || c == '\n') continue;
      if (skipChars > 0) {
        --skipChars;
        continue;
      }
      // Inside a picture only hex digits are collected; \bin data comes through controlWord
      // instead.
      if (st().dest == Dest::Picture) {
        if (isxdigit(uchar(c))) picture_.hex += c;
        continue;
      }
      if (c == '\t') {
        text(QChar('\t'));
        continue;
      }
      if (uchar(c) < 0x20) continue;
      // A run of plain text at once.
      qsizetype end = pos_;
      while (end < n && p[end] != '\\' && p[end] != '{' && p[end] != '}' && p[end] != '\r' && p[end] != '\n' &&
             uchar(p[end]) >= 0x20)
        ++end;
      QString run;
      run.reserve(end - pos_ + 1);
      run += QChar(ui::rtf::fromCp1252(uchar(c)));
      for (qsizetype i = pos_; i < end; ++i) run += QChar(ui::rtf::fromCp1252(uchar(p[i])));
      pos_ = end;
      text(run);
    }
    // Reached only when the input runs out before the document's closing brace.
    if (stack_.size() > 1) fail(QStringLiteral("it ends before all its groups are closed"));
  }

  // Reads two hex digits: "e9" gives 14*16+9 = 233; returns -1 at a non-hex digit or at the end,
  // leaving the digits read before it consumed.
  int hexByte() {
    int v = 0;
    for (int i = 0; i < 2; ++i) {
      if (pos_ >= in_.size()) return -1;
      const char h = in_[pos_];
      int x;
      if (h >= '0' && h <= '9')
        x = h - '0';
      else if (h >= 'a' && h <= 'f')
        x = h - 'a' + 10;
      else if (h >= 'A' && h <= 'F')
        x = h - 'A' + 10;
      else
        return -1;
      v = v * 16 + x;
      ++pos_;
    }
    return v;
  }

  // Keeps at most 32 letters of the word and skips the rest; a parameter is optional digits after
  // an optional minus, and one space after it is part of the word.
  void controlWord(int& skipChars) {
    const char* p = in_.constData();
    const qsizetype n = in_.size();
    ++pos_;   // the backslash
    const qsizetype start = pos_;
    while (pos_ < n && pos_ - start < 32 && isalpha(uchar(p[pos_]))) ++pos_;
    const QByteArray word(p + start, pos_ - start);
    while (pos_ < n && isalpha(uchar(p[pos_]))) ++pos_;   // overlong words are cut
    bool hasParam = false;
    qint64 param = 0;
    bool negative = false;
    if (pos_ < n && p[pos_] == '-' && pos_ + 1 < n && isdigit(uchar(p[pos_ + 1]))) {
      negative = true;
      ++pos_;
    }
    while (pos_ < n && isdigit(uchar(p[pos_]))) {
      hasParam = true;
      if (param < kMaxParam) param = param * 10 + (p[pos_] - '0');
      ++pos_;
    }
    param = std::min(param, kMaxParam);
    if (negative) param = -param;
    if (pos_ < n && p[pos_] == ' ') ++pos_;

    // \bin is handled before any skipping, so its bytes are passed over whatever the destination;
    // a length running past the input stops the whole read.
    if (word == "bin") {
      if (param < 0 || param > n - pos_) {
        fail(QStringLiteral("its binary data runs past the end"));
        stop_ = true;
        return;
      }
      if (st().dest == Dest::Picture) picture_.binary = in_.mid(pos_, param);
      pos_ += param;
      return;
    }
    if (skipChars > 0) {
      --skipChars;
      return;
    }
    // Cleared here so the mark from \* applies to this word only.
    const bool ignorable = ignorable_;
    ignorable_ = false;
    // Inside a skipped or dropped group every word but \bin is ignored, nested destinations
    // included, since the state is copied into inner groups.
    if (st().dest == Dest::Skip || st().dest == Dest::Dropped) return;
    if (word == "u") {
      int v = int(clampParam(param, -32768, 65535));
      if (v < 0) v += 65536;
      text(QChar(char16_t(v)));
      skipChars = st().uc;
      return;
    }
    handle(word, hasParam, param, ignorable);
  }

  void handle(const QByteArray& w, bool hasParam, qint64 param, bool ignorable) {
    State& s = st();
    // A word with no parameter or a nonzero one turns its format on: \b sets bold and \b0 clears
    // it.
    const int on = hasParam ? int(param != 0) : 1;
    // Destinations.
    if (w == "fonttbl") return setDest(Dest::FontTable);
    // Entries are appended at each ';' in text(), so index 0 is the first entry.
    if (w == "colortbl") {
      setDest(Dest::ColorTable);
      colors_.clear();
      color_ = QColor(0, 0, 0);
      colorSet_ = false;
      return;
    }
    if (w == "pict") {
      setDest(Dest::Picture);
      picture_ = Picture();
      pictureOpen_ = true;
      // The picture is inserted by endGroup once the stack falls below this size, that is when the
      // group holding \pict closes.
      pictureDepth_ = int(stack_.size());
      return;
    }
    if (w == "fldinst") {
      setDest(Dest::FieldInst);
      return;
    }
    if (w == "field") {
      fields_.push_back({});
      // Stored in the state so the inner \fldinst and \fldrslt groups, copies of it, find their
      // field.
      s.field = int(fields_.size() - 1);
      return;
    }
    // A result of "INSERTPOINT 2 5" gives kind 2 and number 5; any other instruction leaves the
    // result as plain text, as does number 0 or a non-number, since charFormat tags only numbers
    // above zero.
    if (w == "fldrslt") {
      s.dest = Dest::Text;
      if (s.field >= 0) {
        const QStringList parts = fields_[size_t(s.field)].instruction.simplified().split(QLatin1Char(' '));
        if (parts.size() == 3 && parts[0] == QLatin1String("INSERTPOINT")) {
          s.insertKind = parts[1].toInt();
          s.insertPoint = parts[2].toInt();
        }
      }
      return;
    }
    // An unknown word after \* skips its group, except \shppict, whose \pict is read; the
    // destinations above are known and so are read even after \*.
    if (ignorable) {
      if (w != "shppict") setDest(Dest::Skip);
      return;
    }
    if (s.dest == Dest::FontTable) {
      // \f starts a font entry whose name follows as text; other words in the table are ignored.
      if (w == "f") {
        s.fontNumber = int(clampParam(param, 0, kMaxFonts));
        s.dest = Dest::FontName;
        fontName_.clear();
      }
      return;
    }
    if (s.dest == Dest::FontName) return;
    if (s.dest == Dest::ColorTable) {
      const int v = int(clampParam(param, 0, 255));
      if (w == "red") color_.setRed(v), colorSet_ = true;
      if (w == "green") color_.setGreen(v), colorSet_ = true;
      if (w == "blue") color_.setBlue(v), colorSet_ = true;
      return;
    }
    // Goal sizes are clamped to 0..126720 twips and scales to 1..1000 percent.
    if (s.dest == Dest::Picture) {
      if (w == "picwgoal") picture_.goalW = int(clampParam(param, 0, 31680 * 4));
      if (w == "pichgoal") picture_.goalH = int(clampParam(param, 0, 31680 * 4));
      if (w == "picscalex") picture_.scaleX = int(clampParam(param, 1, 1000));
      if (w == "picscaley") picture_.scaleY = int(clampParam(param, 1, 1000));
      return;
    }
    if (s.dest != Dest::Text) return;
    static const char* const kDropped[] = {"header", "headerl", "headerr", "headerf", "footer", "footerl",
                                            "footerr", "footerf", "footnote", "object", "shp", "shpgrp",
                                            "annotation"};
    // These hold content the editor cannot keep, so dropped_ is set and run() records it on the
    // document.
    for (const char* d : kDropped)
      if (w == d) {
        dropped_ = true;
        return setDest(Dest::Dropped);
      }
    static const char* const kSkipped[] = {"stylesheet", "info", "listtable", "listoverridetable", "revtbl",
                                            "rsidtbl", "generator", "xmlnstbl", "filetbl", "themedata",
                                            "colorschememapping", "latentstyles", "datastore", "fonttbl",
                                            "nonshppict", "private", "userprops", "pgdsctbl", "title",
                                            "author", "operator", "subject", "keywords", "comment",
                                            "doccomm", "company", "mmathPr", "xe", "tc", "bkmkstart",
                                            "bkmkend", "pn", "txe"};
    // These groups are discarded without marking anything as dropped.
    for (const char* d : kSkipped)
      if (w == d) return setDest(Dest::Skip);

    // Characters.
    if (w == "par") return paragraph(false);
    // Ends the paragraph and makes the next one start a new page; \sect is only a paragraph end.
    if (w == "page") return paragraph(true);
    if (w == "sect") return paragraph(false);
    if (w == "line") return text(QChar(QChar::LineSeparator));
    if (w == "tab") return text(QChar('\t'));
    if (w == "emdash") return text(QChar(0x2014));
    if (w == "endash") return text(QChar(0x2013));
    if (w == "bullet") return text(QChar(0x2022));
    if (w == "lquote") return text(QChar(0x2018));
    if (w == "rquote") return text(QChar(0x2019));
    if (w == "ldblquote") return text(QChar(0x201C));
    if (w == "rdblquote") return text(QChar(0x201D));
    if (w == "uc") {
      s.uc = int(clampParam(param, 0, 10));
      return;
    }
    // Character formats.
    QTextCharFormat& cf = s.cf;
    if (w == "plain") {
      cf = QTextCharFormat();
      return;
    }
    if (w == "b") return cf.setFontWeight(on ? QFont::Bold : QFont::Normal);
    if (w == "i") return cf.setFontItalic(on);
    if (w == "ul") return cf.setFontUnderline(on);
    if (w == "ulnone") return cf.setFontUnderline(false);
    if (w == "strike") return cf.setFontStrikeOut(on);
    if (w == "super") return cf.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    if (w == "sub") return cf.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    if (w == "nosupersub") return cf.setVerticalAlignment(QTextCharFormat::AlignNormal);
    if (w == "fs") {
      // Sizes are in half points: \fs24 gives 12 pt; zero or negative is ignored and the rest is
      // clamped to 1..1638 pt.
      if (param > 0) cf.setFontPointSize(clampParam(param, 2, 3276) / 2.0);
      return;
    }
    if (w == "f") {
      // An unknown font number leaves the current family.
      const QString name = fonts_.value(int(clampParam(param, 0, kMaxFonts)));
      if (!name.isEmpty()) cf.setFontFamilies({name});
      return;
    }
    if (w == "cf") {
      const int i = int(clampParam(param, 0, 1 << 20));
      // Index 0, an index past the table, or an entry with no color words clears the color.
      if (i > 0 && i < colors_.size() && colors_[i].isValid())
        cf.setForeground(colors_[i]);
      else
        cf.clearForeground();
      return;
    }
    if (w == "highlight" || w == "cb" || w == "chcbpat") {
      const int i = int(clampParam(param, 0, 1 << 20));
      if (i > 0 && i < colors_.size() && colors_[i].isValid())
        cf.setBackground(colors_[i]);
      else
        cf.clearBackground();
      return;
    }
    // Paragraph formats.
    QTextBlockFormat& bf = s.bf;
    // Worked out for every word below, clamped to -31680..31680 twips, whether or not the word
    // uses it.
    const qreal units = fromTwips(int(clampParam(param, -31680, 31680)));
    // Resets the paragraph format and leaves table mode, so the next text after a table goes below
    // it.
    if (w == "pard") {
      bf = QTextBlockFormat();
      s.intbl = false;
      return;
    }
    if (w == "ql") return bf.setAlignment(Qt::AlignLeft);
    if (w == "qc") return bf.setAlignment(Qt::AlignHCenter);
    if (w == "qr") return bf.setAlignment(Qt::AlignRight);
    if (w == "qj") return bf.setAlignment(Qt::AlignJustify);
    if (w == "li") return bf.setLeftMargin(units);
    if (w == "ri") return bf.setRightMargin(units);
    if (w == "fi") return bf.setTextIndent(units);
    if (w == "sb") return bf.setTopMargin(units);
    if (w == "sa") return bf.setBottomMargin(units);
    // A tab-type word applies only to the next \tx, which sets the type back to left.
    if (w == "tqr") {
      tabType_ = QTextOption::RightTab;
      return;
    }
    if (w == "tqc") {
      tabType_ = QTextOption::CenterTab;
      return;
    }
    if (w == "tqdec") {
      tabType_ = QTextOption::DelimiterTab;
      return;
    }
    if (w == "tx") {
      QList<QTextOption::Tab> tabs = bf.tabPositions();
      // At most 64 tab stops are kept per paragraph format.
      if (tabs.size() < 64) tabs.append(QTextOption::Tab(units, tabType_));
      bf.setTabPositions(tabs);
      tabType_ = QTextOption::LeftTab;
      return;
    }
    if (w == "intbl") {
      s.intbl = true;
      return;
    }
    // Tables.
    if (w == "trowd") {
      rowCells_.clear();
      rowBorder_ = 0;
      rowGap_ = 0;
      rowLeft_ = 0;
      rowPadTop_ = rowPadBottom_ = 0;
      rowPadTopTwips_ = rowPadBottomTwips_ = false;
      return;
    }
    if (w == "trgaph") {
      rowGap_ = int(clampParam(param, 0, 31680));
      return;
    }
    if (w == "trleft") {
      rowLeft_ = int(clampParam(param, -31680, 31680));
      return;
    }
    // Space above and below a cell's text, counted in twips where the unit
    // word says 3 (its other units, none or a fiftieth of a character, are
    // left at none).
    if (w == "trpaddt") {
      rowPadTop_ = int(clampParam(param, 0, 31680));
      return;
    }
    if (w == "trpaddb") {
      rowPadBottom_ = int(clampParam(param, 0, 31680));
      return;
    }
    if (w == "trpaddft") {
      // The unit words take 3 for twips; any other value leaves the padding at none.
      rowPadTopTwips_ = param == 3;
      return;
    }
    if (w == "trpaddfb") {
      rowPadBottomTwips_ = param == 3;
      return;
    }
    if (w == "cellx") {
      // Each \cellx is a cell's right edge in twips, clamped to -31680..63360.
      if (rowCells_.size() < kMaxColumns) rowCells_.append(int(clampParam(param, -31680, 31680 * 2)));
      return;
    }
    if (w == "brdrw") {
      // The table's border is the widest \brdrw seen in its row definition, clamped to 0..300
      // twips.
      rowBorder_ = std::max(rowBorder_, int(clampParam(param, 0, 300)));
      return;
    }
    if (w == "cell") return cell();
    if (w == "row") return row();
    // Page.
    const int twips = int(clampParam(param, 0, 31680 * 2));
    if (w == "paperw" && twips > 0) page_.width = twips, pageSeen_ = true;
    if (w == "paperh" && twips > 0) page_.height = twips, pageSeen_ = true;
    if (w == "margl") page_.left = twips, pageSeen_ = true;
    if (w == "margr") page_.right = twips, pageSeen_ = true;
    if (w == "margt") page_.top = twips, pageSeen_ = true;
    if (w == "margb") page_.bottom = twips, pageSeen_ = true;
  }

  void setDest(Dest d) { st().dest = d; }

  // A font name group ends its entry only when the group it returns to is not inside the same
  // name.
  void endGroup() {
    State closing = stack_.back();
    stack_.pop_back();
    if (closing.dest == Dest::FontName && (stack_.empty() || stack_.back().dest != Dest::FontName))
      fontNameDone(closing.fontNumber);
    if (pictureOpen_ && int(stack_.size()) < pictureDepth_) {
      pictureOpen_ = false;
      // Inserted in the state of the group left open, which insertPicture checks is text.
      if (!stack_.empty()) insertPicture();
    }
  }

  // "Times New Roman;" becomes "Times New Roman"; the first name given for a number wins.
  void fontNameDone(int number) {
    QString name = fontName_.trimmed();
    if (name.endsWith(QLatin1Char(';'))) name.chop(1);
    if (fonts_.size() < kMaxFonts && !fonts_.contains(number)) fonts_.insert(number, name.trimmed());
    fontName_.clear();
  }

  // Text arrives here in the state's destination.
  void text(const QString& t) {
    State& s = st();
    switch (s.dest) {
      case Dest::Text:
        // Pending text shares one format: text in a different format first writes what is pending.
        if (pending_.isEmpty()) {
          pendingFormat_ = charFormat(s);
        } else {
          const QTextCharFormat f = charFormat(s);
          if (!(f == pendingFormat_)) {
            flush();
            pendingFormat_ = f;
          }
        }
        pending_ += t;
        return;
      case Dest::FontName:
        fontName_ += t;
        // The name ends at its ';' and further text until the next \f is ignored.
        if (t.contains(QLatin1Char(';'))) {
          fontNameDone(s.fontNumber);
          s.dest = Dest::FontTable;
        }
        return;
      case Dest::FontTable:
        return;
      case Dest::ColorTable:
        for (const QChar c : t)
          if (c == QLatin1Char(';')) {
            // An entry with no color words is stored as an invalid QColor, which \cf and the
            // background words treat as none.
            colors_.append(colorSet_ ? color_ : QColor());
            color_ = QColor(0, 0, 0);
            colorSet_ = false;
          }
        return;
      case Dest::FieldInst:
        // Instructions are cut near 1000 characters.
        if (s.field >= 0 && fields_[size_t(s.field)].instruction.size() < 1000) fields_[size_t(s.field)].instruction += t;
        return;
      case Dest::Picture:
        for (const QChar c : t)
          if (isxdigit(c.unicode() < 128 ? c.unicode() : 0)) picture_.hex += char(c.unicode());
        return;
      default:
        return;
    }
  }

  // Characters of an insert point's field result carry its kind and number as properties; all
  // other text keeps the group's format unchanged.
  QTextCharFormat charFormat(const State& s) const {
    if (s.insertPoint > 0) {
      QTextCharFormat f = s.cf;
      f.setProperty(kInsertPointKind, s.insertKind);
      f.setProperty(kInsertPointNumber, s.insertPoint);
      return f;
    }
    return s.cf;
  }

  // Where content goes: opens the pending paragraph, enters or leaves a table.
  void prepare() {
    const bool intbl = st().intbl;
    if (table_ && !intbl) {
      finishTable();
    } else if (intbl && !table_) {
      startTable();
    } else if (intbl && table_ && rowDone_) {
      table_->appendRows(1);
      ++row_;
      col_ = 0;
      rowDone_ = false;
      padRow(row_);
      cur_ = table_->cellAt(row_, 0).firstCursorPosition();
    }
    // \par outside a table only sets pendingPar_; the block is inserted here when content or a
    // paragraph end needs it, and startTable and finishTable clear it.
    if (pendingPar_) {
      pendingPar_ = false;
      // A new block copies the one before; a page break must not go along.
      QTextBlockFormat f;
      if (pendingBreak_) f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
      cur_.insertBlock(f);
      pendingBreak_ = false;
    }
  }

  // All writing of text goes through here, so prepare() runs before any text lands.
  void flush() {
    if (pending_.isEmpty()) return;
    prepare();
    cur_.insertText(pending_, pendingFormat_);
    pending_.clear();
  }

  void applyBlockFormat() {
    QTextBlockFormat f = st().bf;
    // The state's block format has no page break, so one already on this block is carried over.
    if (cur_.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
      f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    cur_.setBlockFormat(f);
  }

  // At the end an unfinished row keeps its content and the cursor stays in it, without a finishing
  // block format.
  void closeParagraph(bool atEnd) {
    flush();
    if (atEnd && table_) {
      if (!rowDone_) {
        table_ = nullptr;   // an unfinished row keeps what it has
        return;
      }
      finishTable();
    }
    prepare();
    applyBlockFormat();
  }

  // In a table a paragraph becomes a new block inside the cell at once; outside it is deferred
  // with its page break flag.
  void paragraph(bool pageBreak) {
    if (st().dest != Dest::Text) return;
    closeParagraph(false);
    if (table_) {
      cur_.insertBlock(QTextBlockFormat());
      return;
    }
    pendingPar_ = true;
    pendingBreak_ = pageBreak;
  }

  // The table as the row's definition lays it out: each cell from the edge
  // before it (the row's left edge, then the \cellx before) to its own \cellx,
  // its text \trgaph in from either side, no space between cells. Each cell's
  // border stands half inside it on the edges it shares, so a column is its
  // width less two borders and the table starts a border left of its edge:
  // the cells' edges are where the file puts them.
  void startTable() {
    const int cols = std::max<int>(1, int(rowCells_.size()));
    QTextTableFormat tf;
    const qreal border = rowBorder_ > 0 ? fromTwips(rowBorder_) : 0;
    QList<QTextLength> widths;
    int left = rowLeft_;
    for (int x : rowCells_) {
      // For a row starting at 0 twips with a 15-twip border, \cellx2880 gives fromTwips(2880) less
      // two fromTwips(15); left moves to the larger edge and widths never go below 0, so edges out
      // of order give no negative width.
      widths.append(QTextLength(QTextLength::FixedLength, std::max<qreal>(0, fromTwips(x - left) - 2 * border)));
      left = std::max(left, x);
    }
    if (!widths.isEmpty()) tf.setColumnWidthConstraints(widths);
    tf.setBorder(border);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setCellSpacing(0);
    tf.setCellPadding(fromTwips(rowGap_));
    // Shifted a border left so the cells' edges fall where the file puts them.
    tf.setLeftMargin(fromTwips(rowLeft_) - border);
    padTop_ = rowPadTopTwips_ ? fromTwips(rowPadTop_) : 0;
    padBottom_ = rowPadBottomTwips_ ? fromTwips(rowPadBottom_) : 0;
    // A paragraph pending before the table is dropped.
    pendingPar_ = false;
    pendingBreak_ = false;
    table_ = cur_.insertTable(1, cols, tf);
    row_ = 0;
    col_ = 0;
    rowDone_ = false;
    // Only the first row is padded here; prepare pads each row it appends.
    padRow(0);
    cur_ = table_->cellAt(0, 0).firstCursorPosition();
  }

  // The gap is the text's inset at the cells' sides only: above and below it
  // the row has what the file asks for, none unless said.
  void padRow(int row) {
    for (int c = 0; c < table_->columns(); ++c) {
      QTextTableCell cell = table_->cellAt(row, c);
      QTextTableCellFormat f = cell.format().toTableCellFormat();
      f.setTopPadding(padTop_);
      f.setBottomPadding(padBottom_);
      cell.setFormat(f);
    }
  }

  void finishTable() {
    // Moves the cursor just past the table's last position, so following text goes after it.
    cur_.setPosition(table_->lastPosition() + 1);
    table_ = nullptr;
    pendingPar_ = false;
  }

  void cell() {
    flush();
    // A \cell outside \intbl still counts as table content, so it starts a table if none is open.
    if (!st().intbl) st().intbl = true;
    prepare();
    applyBlockFormat();
    // Cells beyond the table's columns stay in the last cell.
    if (col_ + 1 < table_->columns()) {
      ++col_;
      cur_ = table_->cellAt(row_, col_).firstCursorPosition();
    }
  }

  void row() {
    flush();
    if (!table_) return;
    // The next row is appended by prepare only when more table content follows, so a table ending
    // on \row has no empty row.
    rowDone_ = true;
  }

  void insertPicture() {
    if (st().dest != Dest::Text) return;
    // \bin data wins over hex digits when both are present.
    const QByteArray data = picture_.binary.isEmpty() ? QByteArray::fromHex(picture_.hex) : picture_.binary;
    QImage image;
    if (data.isEmpty() || !image.loadFromData(data)) {
      // A bad picture records a problem but the read goes on without it.
      fail(QStringLiteral("a picture in it is damaged"));
      return;
    }
    flush();
    prepare();
    // Names are numbered per read: rtfimage:1, rtfimage:2 and so on.
    const QString name = QStringLiteral("rtfimage:%1").arg(++images_);
    doc_->addResource(QTextDocument::ImageResource, QUrl(name), data);
    QTextImageFormat f;
    f.setName(name);
    // \picwgoal1440 with \picscalex50 gives fromTwips(1440) * 50 / 100; with no goal the image's
    // pixel size is used.
    f.setWidth(picture_.goalW > 0 ? fromTwips(picture_.goalW) * picture_.scaleX / 100 : image.width());
    f.setHeight(picture_.goalH > 0 ? fromTwips(picture_.goalH) * picture_.scaleY / 100 : image.height());
    cur_.insertImage(f);
  }

  const QByteArray& in_;
  QTextDocument* doc_;
  QTextCursor cur_;
  qsizetype pos_ = 0;
  // Set only by a \bin that runs past the input; parse returns at once.
  bool stop_ = false;
  bool ignorable_ = false;
  bool dropped_ = false;
  QString problem_;
  std::vector<State> stack_;
  std::vector<Field> fields_;
  QHash<int, QString> fonts_;
  QString fontName_;
  QList<QColor> colors_;
  QColor color_;
  bool colorSet_ = false;
  Picture picture_;
  bool pictureOpen_ = false;
  int pictureDepth_ = 0;
  int images_ = 0;
  QTextOption::TabType tabType_ = QTextOption::LeftTab;
  // Text read but not yet written, all in pendingFormat_.
  QString pending_;
  QTextCharFormat pendingFormat_;
  // Whether the document's closing brace was reached.
  bool closed_ = false;
  bool pendingPar_ = false;
  bool pendingBreak_ = false;
  // The current row definition's cell edges in twips.
  QList<int> rowCells_;
  int rowBorder_ = 0;
  int rowGap_ = 0;    // twips
  int rowLeft_ = 0;
  int rowPadTop_ = 0, rowPadBottom_ = 0;
  bool rowPadTopTwips_ = false, rowPadBottomTwips_ = false;
  qreal padTop_ = 0, padBottom_ = 0;   // the table's, in document units
  // The table being filled, or null outside one.
  QTextTable* table_ = nullptr;
  int row_ = 0, col_ = 0;
  // Set by \row; the next row is added by prepare only when more table content arrives.
  bool rowDone_ = false;
  PageLayout page_;
  bool pageSeen_ = false;
};

}  // namespace

// Input not starting with "{\rtf" is shown as plain text and gets a default ReadResult.
ReadResult readRtf(const QByteArray& data, QTextDocument* doc) {
  if (!data.startsWith("{\\rtf")) {
    doc->clear();
    QString text = QString::fromUtf8(data);
    // Text that does not survive a UTF-8 round trip is read as Latin-1 instead: a lone byte 0xE9
    // is not valid UTF-8, so it becomes é.
    if (text.toUtf8() != data) text = QString::fromLatin1(data);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    doc->setPlainText(text);
    return {};
  }
  return Reader(data, doc).run();
}

bool loadRtf(const QString& path, QTextDocument* doc, QString* message) {
  // Documents sit in letter and form folders others may share: another
  // user's link at the name is not followed, nor is anything but a file read.
  const int fd = sys::openSavedFile(path);
  if (fd < 0) {
    // Saved before any other call can change errno.
    const int err = errno;
    if (message) *message = QStringLiteral("Cannot open %1: %2").arg(path, sys::whyNotRead(path, err));
    doc->clear();
    return false;
  }
  // The descriptor overload works on its own duplicate, so closing fd here is still needed.
  const bool ok = loadRtf(fd, path, doc, message);
  ::close(fd);
  return ok;
}

bool loadRtf(int fd, const QString& path, QTextDocument* doc, QString* message) {
  // The duplicate has close-on-exec set and shares fd's file offset, so the rewind and read below
  // also move fd's offset.
  const int own = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
  QFile file;
  // Fails when duplication fails, the descriptor cannot seek to the start, or QFile cannot open
  // it.
  if (own < 0 || ::lseek(own, 0, SEEK_SET) != 0 || !file.open(own, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    const int err = errno;
    // Closed here only when QFile did not take it over; otherwise QFile closes it with
    // AutoCloseHandle.
    if (own >= 0 && !file.isOpen()) ::close(own);
    if (message) *message = QStringLiteral("Cannot open %1: %2").arg(path, sys::whyNotRead(path, err));
    // The document is emptied, so it shows nothing from an earlier file.
    doc->clear();
    return false;
  }
  const ReadResult r = readRtf(file.readAll(), doc);
  // On damage the document keeps the text read before it, as the message says.
  if (!r.ok && message)
    *message = QStringLiteral("The file %1 is damaged: %2. The text read before the damage is shown.").arg(path, r.problem);
  return r.ok;
}

}  // namespace ui::richtext
