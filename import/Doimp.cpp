#include "import/Doimp.h"

#include "core/Address.h"
#include "core/Common.h"
#include "core/Tables.h"
#include "core/OpRecord.h"
#include "core/Utility.h"
#include "import/Accept.h"
#include "import/Common.h"
#include "import/Diskspc.h"
#include "import/Files.h"
#include "import/Impgen.h"
#include "import/Parse.h"
#include "import/SourceTable.h"
#include "import/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/WalkFields.h"
#include "platform/sys/TestPoint.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

namespace obimport {

namespace {

constexpr double kLowDiskBytes = 10000;
constexpr int kAddressValueLen = 64;
// More than a contact row and its index entries take on disk.
constexpr double kRowAllowance = 16384;

QString recordBuffer;

std::string utf8(const QString& s) { return s.toStdString(); }

// A text as UTF-8 in `out`; true when it was plain ASCII. Plain ASCII, most
// values, is its own UTF-8 and is narrowed into the buffer kept for the
// purpose instead of a string of its own.
bool utf8Into(const QString& text, std::string& out) {
  const auto* p = reinterpret_cast<const char16_t*>(text.constData());
  const auto n = static_cast<size_t>(text.size());
  // Four characters at a time: each one's low byte goes out, and a bit
  // above 0x7F in any of them rules ASCII out.
  out.resize(n);
  char* o = out.data();
  uint64_t any = 0;
  size_t i = 0;
  for (; std::endian::native == std::endian::little && i + 4 <= n; i += 4) {
    uint64_t four;
    std::memcpy(&four, p + i, sizeof four);
    any |= four;
    const uint32_t bytes = static_cast<uint32_t>((four & 0xFF) | ((four >> 8) & 0xFF00) | ((four >> 16) & 0xFF0000) |
                                                 ((four >> 24) & 0xFF000000));
    std::memcpy(o + i, &bytes, sizeof bytes);
  }
  for (; i < n; ++i) {
    any |= p[i];
    o[i] = static_cast<char>(p[i]);
  }
  if (any & 0xFF80FF80FF80FF80ull) {
    out = text.toStdString();
    return false;
  }
  return true;
}
QString qs(const std::string& s) { return QString::fromStdString(s); }

// A whole number: leading blanks skipped, an optional sign, the digits; what
// follows the digits ends the number. None without digits.
std::optional<int64_t> wholeNumber(const QString& text) {
  const QString t = utility::TrimLeftText(text);
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) negative = t.at(i++) == QLatin1Char('-');
  int64_t n = 0;
  qsizetype digits = 0;
  for (; i < t.size() && utility::IsDigitChar(t.at(i)) && digits < 18; ++i, ++digits) {
    n = n * 10 + (t.at(i).unicode() - '0');
  }
  if (digits == 0) return std::nullopt;
  return negative ? -n : n;
}

// A number written with "." for decimals and, optionally, "," between groups
// of three digits. None for anything else, so a value never turns into a
// different number.
std::optional<double> decimalNumber(const QString& text) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(^[+-]?(\d{1,3}(,\d{3})+|\d*)(\.\d*)?([eE][+-]?\d+)?$)"));
  QString t = utility::RemoveBlanks(text);
  t.remove(QLatin1Char(' '));
  if (t.isEmpty() || !pattern.match(t).hasMatch()) return std::nullopt;
  t.remove(QLatin1Char(','));
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// Line breaks of a quoted source field become blanks in a one-line field.
QString oneLine(const QString& text) {
  if (std::none_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }))
    return text;
  QString out = text;
  out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  out.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return out;
}

bool isEmailField(const QString& upperName) {
  return upperName.startsWith(QLatin1String("EMAIL")) && !upperName.startsWith(QLatin1String("EMAILEXT"));
}

// A State or Country of up to three characters is a code ("CA", "USA") and
// keeps its case.
QString mixedStateOrCountry(bool mixed, const QString& value) {
  return QStringView(value).trimmed().size() > 3 ? ApplyMixedCase(mixed, value) : value;
}

// A table value as the importer takes it: texts and memos whole (a memo's
// later lines matter when it goes to a memo), anything else as it is shown.
QString tableValue(const dbe::Value& raw, dbe::FieldType type) {
  if (const auto* s = std::get_if<std::string>(&raw)) return QString::fromStdString(*s);
  return TableValueText(raw, type);
}

}  // namespace

// ---- settings, categories, record buffer ----------------------------------------

ImportSettings ReadImportSettings(dbe::Cursor& settings) {
  ImportSettings s;
  auto text = [&](const char* name, int len) {
    dbe::Field* f = settings.findField(name);
    return f ? qs(f->asString()).left(len) : QString();
  };
  if (dbe::Field* f = settings.findField("FormatSalut")) s.FormatSalut = !f->isNull() && f->asBoolean();
  if (dbe::Field* f = settings.findField("FormatHonor")) s.FormatHonor = !f->isNull() && f->asBoolean();
  if (dbe::Field* f = settings.findField("FormatWhich")) s.FormatWhich = f->isNull() ? 0 : static_cast<int>(f->asInteger());
  s.lblCity = text("lblCity", 15);
  s.lblState = text("lblState", 15);
  s.lblZip = text("lblZip", 15);
  s.lblCountry = text("lblCountry", 15);
  static const char* const names[] = {"FormatUS", "FormatCanada", "FormatUK",
                                      "FormatLatin", "FormatEurope", "FormatSpecial"};
  for (int i = 0; i < 6; ++i) s.templates[i] = text(names[i], 1 << 20);
  return s;
}

QString CategoryLetters(const QString& text) {
  const QString up = text.toUpper();
  QString codes;
  for (char c = 'A'; c <= 'Z'; ++c) {
    if (up.contains(QLatin1Char(c))) codes += QLatin1Char(c);
  }
  for (char c = '0'; c <= '5'; ++c) {
    if (up.contains(QLatin1Char(c))) codes += QLatin1Char(c);
  }
  return codes;
}

void AppendQuotedField(const QString& value) {
  QString quoted = value;
  quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  recordBuffer += QLatin1Char('"') + quoted + QStringLiteral("\",");
  CurrentLine = recordBuffer;
}

void ClearRecordBuffer() { recordBuffer.clear(); }

// ---- the importer ---------------------------------------------------------------

// The contact fields the importer itself writes or reads, found by name
// without regard to case.
enum NamedField {
  kDB, kCompany, kSalut, kFirstName, kLastName, kHonor, kTitle, kAddr1, kAddr2, kCity, kState,
  kZip, kCountry, kDear, kPhone1, kEmail1, kMailAddr, kSecondAddr, kDateAdded, kTimeAdded, kRecno,
  kNamedFieldCount
};
constexpr const char* kNamedFields[kNamedFieldCount] = {
    "DB",  "Company", "Salut", "FirstName", "LastName", "Honor",    "Title",      "Addr1",     "Addr2",     "City",  "State",
    "Zip", "Country", "Dear",  "Phone1",    "Email1",   "MailAddr", "SecondAddr", "DateAdded", "TimeAdded", "Recno"};

// How a mapping target writes to the contact table.
struct Target {
  int pos = -1;       // the field's position, -1 when the table has none
  bool firstName = false;
  // What "Convert to mixed case" does to its texts: State and Country keep
  // a code's case, Zip, Honor and e-mail fields keep theirs.
  enum class Case { Mixed, StateOrCountry, Kept } mixedCase = Case::Mixed;
  bool category = false;   // Category: the codes its text holds
};

struct RecordImporter::Impl {
  dbe::Cursor& tbl;
  ImportSettings settings;
  // The target database, held while rows go into it, so that it is not
  // deleted meanwhile (common::HoldDatabaseForWriting).
  std::unique_ptr<dbe::NameHold> targetHold;
  // Holds the target database for the rows to come; false (said, and the
  // import stopped) when another user has deleted it or is deleting it.
  bool holdTarget() {
    if (targetHold) return true;
    QString gone;
    try {
      targetHold = common::HoldDatabaseForWriting(tbl.database(), TargetDB, &gone);
    } catch (const dbe::Error& e) {
      gone = QStringLiteral("The database %1 cannot be looked up: %2").arg(TargetDB, qs(e.what()));
    }
    if (targetHold) return true;
    stopped = true;
    utility::ShowErrorBox(gone + QStringLiteral("  No more records will be imported."));
    return false;
  }
  // The address templates, line by line, cut at their tags; and the tags
  // each template uses (a bit for each tag number).
  std::array<std::vector<AddressLineParts>, 6> addressLines;
  std::array<uint32_t, 6> addressTags{};
  QString dataFolder;
  bool stopped = false;
  bool anySet = false;         // a field of the new row got a value
  bool tableStarted = false;   // the source table's walk has begun
  int64_t recordNo = 0;        // text sources: records read
  // Field positions, found once: every record asks for the same fields.
  QHash<QString, int> positions;   // contact fields by exact name
  QHash<QString, Target> targets;  // mapping targets
  std::array<int, kNamedFieldCount> named;  // -2 until looked up

  // Free space: see diskLow().
  double lastFree = -1;
  double writtenSince = 0;
  QElapsedTimer sinceAsked;
  // Window messages: see pumpMessages().
  QElapsedTimer sincePumped;

  // The keys made so far today: the time part of the last key of each name
  // part, so that a new key never repeats one this import made a moment ago.
  QDate keyDate;
  QHash<quint64, int> lastKeyTick;   // by nameKey()
  // A key's name part (ContactRecnoName: at most eight ASCII letters and
  // digits) as one number, which is cheaper to hash than the text.
  static quint64 nameKey(const QString& name) {
    quint64 key = 0;
    for (qsizetype i = 0; i < name.size() && i < 8; ++i) key = key << 8 | (name.at(i).unicode() & 0xFF);
    return key;
  }
  qsizetype pruneKeysAt = 4096;
  // Looks up the keys already in the table (see lastTickInUse()).
  std::unique_ptr<dbe::Cursor> keyProbe;

  Impl(dbe::Cursor& c, ImportSettings s) : tbl(c), settings(std::move(s)) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    ImportAddressValues labels;
    labels.cityLabel = settings.lblCity;
    labels.stateLabel = settings.lblState;
    labels.zipLabel = settings.lblZip;
    labels.countryLabel = settings.lblCountry;
    const AddressTexts tags = ImportAddressTags(labels);
    for (size_t i = 0; i < addressLines.size(); ++i) {
      if (settings.templates[i].isEmpty()) continue;
      for (const QString& line : settings.templates[i].split(lineEnd)) {
        addressLines[i].push_back(SplitAddressLine(line, tags));
        for (const AddressLinePart& part : addressLines[i].back())
          if (part.tag >= 0) addressTags[i] |= 1u << part.tag;
      }
    }
    named.fill(-2);
  }

  // The field of the contact table spelt exactly so, or null.
  dbe::Field* exactField(const QString& name) {
    const int pos = exactPosition(name);
    return pos >= 0 ? &tbl.field(pos) : nullptr;
  }
  // Its position, -1 when there is none.
  int exactPosition(const QString& name) {
    auto it = positions.constFind(name);
    if (it == positions.constEnd()) {
      int found = -1;
      const std::string n = utf8(name);
      for (int i = 0; i < tbl.fieldCount(); ++i) {
        if (tbl.field(i).name() == n) {
          found = i;
          break;
        }
      }
      it = positions.insert(name, found);
    }
    return *it;
  }

  dbe::Field* field(NamedField which) {
    int& pos = named[which];
    if (pos == -2) {
      dbe::Field* f = tbl.findField(kNamedFields[which]);
      pos = f ? f->position() : -1;
    }
    return pos >= 0 ? &tbl.field(pos) : nullptr;
  }

  QString fieldText(NamedField which) {
    dbe::Field* f = field(which);
    if (!f) return QString();
    if (rowStarted) {
      for (const auto& [field, text] : given)
        if (field == f) return text;
    }
    return qs(f->asString());
  }

  // The texts the new row's fields were given, while a field holds exactly
  // the text it was given (plain ASCII, not cut to the field's width), so
  // the address and the key need not read them back.
  std::vector<std::pair<const dbe::Field*, QString>> given;
  bool rowStarted = false;
  void startRow() {
    given.clear();
    rowStarted = true;
  }
  void endRow() {
    given.clear();
    rowStarted = false;
  }
  std::string textBytes;   // see utf8Into
  QString address;         // see BuildMailingAddress
  void setText(dbe::Field& f, const QString& text) { setConverted(f, text, utf8Into(text, textBytes)); }
  // The same for a text already made UTF-8 in textBytes (`ascii`: it was
  // plain ASCII).
  void setConverted(dbe::Field& f, const QString& text, bool ascii) {
    f.setAsString(textBytes);
    const bool exact = ascii && (f.type() != dbe::FieldType::Alpha || f.size() <= 0 || text.size() <= f.size());
    if (!rowStarted) return;
    auto it = std::find_if(given.begin(), given.end(), [&](const auto& g) { return g.first == &f; });
    if (it != given.end()) given.erase(it);
    if (exact) given.emplace_back(&f, text);
  }

  // The target of source field i, while the mapping names the same field.
  std::vector<std::pair<QString, Target>> sourceTargets;
  const Target& sourceTarget(int i, const QString& name) {
    if (sourceTargets.size() <= static_cast<size_t>(i)) sourceTargets.resize(static_cast<size_t>(i) + 1);
    auto& [mapped, t] = sourceTargets[static_cast<size_t>(i)];
    if (mapped.isNull() || mapped != name) {
      mapped = name;
      t = target(name);
    }
    return t;
  }

  // The field a mapping target names: spelt exactly so, else the contact
  // field of that name without regard to case.
  Target target(const QString& name) {
    auto it = targets.constFind(name);
    if (it != targets.constEnd()) return *it;
    Target t;
    if (dbe::Field* f = exactField(name)) {
      t.pos = f->position();
    } else {
      const int pos = ContactFieldPosition(name, false);
      if (pos >= 0 && pos < tbl.fieldCount()) t.pos = pos;
    }
    if (t.pos >= 0) {
      const QString fieldName = qs(tbl.field(t.pos).name());
      t.firstName = fieldName == QLatin1String("FirstName");
      const QString up = fieldName.toUpper();
      if (up == QLatin1String("STATE") || up == QLatin1String("COUNTRY")) t.mixedCase = Target::Case::StateOrCountry;
      else if (up == QLatin1String("ZIP") || up == QLatin1String("HONOR") || isEmailField(up)) t.mixedCase = Target::Case::Kept;
      t.category = up == QLatin1String("CATEGORY");
    }
    return *targets.insert(name, t);
  }

  // A key for a new row at `when`: the contact key of the row's names, its
  // time part moved on past the last key this import made for the same
  // names today, so rows imported within one ten-millionth of a day do not
  // take the same key; with `lookInTable`, a name first met is moved past
  // its last key in the table as well. Past the day's last time part a key
  // is not moved: it is the clock's, and a post that fails on it waits and
  // tries again as any other.
  QString freshRecno(const QString& name, const common::LocalMoment& when, bool lookInTable) {
    const QDate& date = when.date;
    int tick = ContactRecnoTick(when.time);
    if (date != keyDate) {
      lastKeyTick.clear();
      keyDate = date;
    } else if (lastKeyTick.size() > pruneKeysAt) {
      // Keys whose time has passed cannot be met again.
      for (auto it = lastKeyTick.begin(); it != lastKeyTick.end();) it = *it < tick ? lastKeyTick.erase(it) : ++it;
      pruneKeysAt = std::max<qsizetype>(4096, 2 * lastKeyTick.size());
    }
    const quint64 key = nameKey(name);
    auto it = lastKeyTick.find(key);
    if (it == lastKeyTick.end()) {
      if (lookInTable) {
        const int used = lastTickInUse(name, date);
        if (used >= tick && used < 9999999) tick = used + 1;
      }
      lastKeyTick.insert(key, tick);
    } else {
      if (*it >= tick && *it < 9999999) tick = *it + 1;
      *it = std::max(*it, tick);
    }
    return ContactRecnoOf(name, date, tick);
  }

  // The time part of the last key in the table made of `name` on `date`,
  // or -1 when there is none.
  int lastTickInUse(const QString& name, const QDate& date) {
    if (!keyProbe) {
      keyProbe = tbl.database().table(tbl.tableName());
      keyProbe->open();
      dbe::setWalkFields(*keyProbe, {"Recno"});
    }
    keyProbe->setRange({dbe::Value(utf8(ContactRecnoOf(name, date, 0)))},
                       {dbe::Value(utf8(ContactRecnoOf(name, date, 9999999)))});
    if (keyProbe->isEmpty()) return -1;
    keyProbe->last();
    return qs(keyProbe->fieldByName("Recno").asString()).right(7).toInt();
  }
  // After a key violation the name's next key is looked up in the table again.
  void forgetKey(const QString& name) { lastKeyTick.remove(nameKey(name)); }

  // Lets the window handle its messages between records, at most every
  // 10 ms: asking for them after every row would cost more than the row.
  // Records posted in the bulk scope and not yet committed, oldest first.
  dbe::BulkScope* scope = nullptr;
  std::deque<int64_t> pendingRecords;
  bool lossReported = false;

  void notePosted(int64_t record) {
    if (!scope) return;
    pendingRecords.push_back(record);
    while (static_cast<int64_t>(pendingRecords.size()) > scope->pendingRows()) pendingRecords.pop_front();
  }

  // Rows the table gave up after they were posted: the last `lost` records
  // posted. They are no longer counted as accepted, and the user learns
  // which they are.
  void reportLost(int64_t lost, const QString& why) {
    stopped = true;
    lossReported = true;
    lost = std::min<int64_t>(lost, static_cast<int64_t>(pendingRecords.size()));
    std::vector<int64_t> records(pendingRecords.end() - lost, pendingRecords.end());
    pendingRecords.clear();
    AcceptedCount -= static_cast<int>(lost);
    QStringList spans;
    for (size_t i = 0; i < records.size();) {
      size_t j = i;
      while (j + 1 < records.size() && records[j + 1] == records[j] + 1) ++j;
      spans << (j == i ? QString::number(records[i]) : QStringLiteral("%1-%2").arg(records[i]).arg(records[j]));
      i = j + 1;
    }
    utility::ShowErrorBox(QStringLiteral("%1 records (%2) were not imported: their contacts could not be saved to "
                                         "the contact table.\n%3\n\nNo more records will be imported; the %4 "
                                         "contacts accepted before them are in the contact table.")
                              .arg(lost)
                              .arg(spans.join(QStringLiteral(", ")))
                              .arg(why)
                              .arg(AcceptedCount));
  }

  void pumpMessages() {
    if (sincePumped.isValid() && sincePumped.elapsed() < 10) return;
    QCoreApplication::processEvents();
    sincePumped.start();
  }

  // Whether the data folder's volume has less than 10000 bytes left after a
  // row. The volume is asked again once the rows written since the last
  // answer could have used up what it left above the limit, and at least
  // every second, since other programs write to the volume too.
  bool diskLow(qsizetype recordChars) {
    writtenSince += kRowAllowance + 4.0 * recordChars;
    if (lastFree < 0 || lastFree - writtenSince < kLowDiskBytes + kRowAllowance || sinceAsked.elapsed() >= 1000) {
      lastFree = FreeBytesOnDrive(dataFolder);
      writtenSince = 0;
      sinceAsked.start();
    }
    return lastFree < kLowDiskBytes;
  }

  QString sourceName() const {
    return SourceType == kDBaseTable || SourceType == kParadoxTable ? tblsource().path() : SourceFile().name;
  }

  void reportSourceStop(int64_t record, const QString& reason) {
    stopped = true;
    utility::ShowErrorBox(QStringLiteral("Reading the source file %1 stopped at record %2: %3\n\n"
                                         "No more records will be imported; the contacts imported before it "
                                         "are kept.")
                              .arg(sourceName())
                              .arg(record)
                              .arg(reason));
  }
};

RecordImporter::RecordImporter(dbe::Cursor& contact, ImportSettings settings)
    : d(std::make_unique<Impl>(contact, std::move(settings))) {
  d->dataFolder = qs(contact.database().physicalPath());
  UseContactFields(contact.schema().fields);
}

RecordImporter::~RecordImporter() = default;

bool RecordImporter::stopped() const { return d->stopped; }

int64_t RecordImporter::recordNumber() const {
  if (SourceType == kDBaseTable || SourceType == kParadoxTable) return tblsource().recordNumber();
  return d->recordNo;
}

void RecordImporter::SetDerivedField(const QString& name, const QString& value) {
  const int pos = d->exactPosition(name);
  if (pos < 0) {
    utility::ShowErrorBox(QStringLiteral("Could not find the %1 field in the database").arg(name));
    return;
  }
  dbe::Field* f = &d->tbl.field(pos);
  if (pos <= kMaxSourceFields && FieldUseMarks[pos] == 1) return;
  if (value.isEmpty()) return;
  // Trailing blanks as well: the splitters leave a blank between joined
  // parts. A text with no blank at either end is taken as it is.
  if (value.front().unicode() <= 32 || value.back().unicode() <= 32) {
    const QString v = utility::TrimRightText(utility::TrimLeftText(value));
    if (v.isEmpty()) return;
    d->setText(*f, v);
  } else {
    d->setText(*f, value);
  }
  d->anySet = true;
}

void RecordImporter::AppendToContactField(const QString& name, const QString& value) {
  dbe::Field* f = d->exactField(name);
  if (!f) {
    utility::ShowErrorBox(QStringLiteral("Could not find the %1 field in the database").arg(name));
    return;
  }
  const QString v = utility::TrimLeftText(value);
  const QString current = qs(f->asString());
  d->setText(*f, current.isEmpty() ? v : current + QLatin1Char(' ') + v);
  d->anySet = true;
}

void RecordImporter::SetContactDB() {
  if (dbe::Field* f = d->field(kDB)) d->setText(*f, TargetDB);
}

void RecordImporter::BuildMailingAddress() {
  // Each value cut in place: a text the row's field was given is shared,
  // not copied.
  auto get = [&](NamedField which) {
    QString text = d->fieldText(which);
    if (text.size() > kAddressValueLen) text.truncate(kAddressValueLen);
    return text;
  };
  ImportAddressValues v;
  v.zip = get(kZip);
  v.country = get(kCountry);
  // The contact's country or zip decides; the FormatWhich setting only fills in.
  int format = common::AddressFormatOf(v.zip, v.country);
  if (format < 0) format = d->settings.FormatWhich;
  if (format < 0) format = 0;
  // The buffer of the row before, its room kept (the fields that took it
  // gave it back at the row's end).
  QString& address = d->address;
  address.truncate(0);
  if (format > 5) {
    format2field(format);  // says that the format is wrong; no address
  } else {
    // Only the values the template's tags stand for are read.
    const uint32_t used = d->addressTags[static_cast<size_t>(format)];
    auto uses = [&](int tag) { return (used >> tag) & 1u; };
    if (uses(kTagCompany)) v.company = get(kCompany);
    if (uses(kTagName)) {
      if (d->settings.FormatSalut) v.salut = get(kSalut);
      v.name = get(kFirstName) + QLatin1Char(' ') + get(kLastName);
      if (d->settings.FormatHonor) v.honor = get(kHonor);
    }
    if (uses(kTagTitle)) v.title = get(kTitle);
    if (uses(kTagAddress1)) v.addr1 = get(kAddr1);
    if (uses(kTagAddress2)) v.addr2 = get(kAddr2);
    if (uses(kTagCity)) v.city = get(kCity);
    if (uses(kTagState)) v.state = get(kState);
    if (uses(kTagDear)) v.dear = get(kDear);
    if (uses(kTagPhone1)) v.phone1 = get(kPhone1);
    if (uses(kTagEmail1)) v.email1 = get(kEmail1);
    v.salutFlag = d->settings.FormatSalut;
    v.honorFlag = d->settings.FormatHonor;
    const AddressTexts values = ImportAddressTagValues(std::move(v));
    address.reserve(256);
    for (const AddressLineParts& line : d->addressLines[static_cast<size_t>(format)]) {
      const qsizetype start = address.size();
      AppendAddressLine(address, line, values);
      const QStringView text = QStringView(address).mid(start);
      if (std::all_of(text.begin(), text.end(), utility::IsBlankChar)) {
        address.truncate(start);
        continue;
      }
      address += QLatin1String("\r\n");
    }
  }
  // Both fields take the same text, made UTF-8 once.
  const bool ascii = utf8Into(address, d->textBytes);
  for (NamedField which : {kMailAddr, kSecondAddr}) {
    if (dbe::Field* f = d->field(which)) d->setConverted(*f, address, ascii);
  }
}

RecordImporter::Outcome RecordImporter::importonerecord() {
  dbe::Cursor& tbl = d->tbl;
  const bool tableSource = SourceType == kDBaseTable || SourceType == kParadoxTable;
  const bool mixed = mixedCase;
  // A record accepted on its own holds the database for itself; the loops
  // hold it for all their records.
  const bool holdHere = !d->targetHold;
  if (!d->holdTarget()) return Outcome::Failed;
  struct Release {
    Impl& d;
    bool on;
    ~Release() {
      if (on) d.targetHold.reset();
    }
  } release{*d, holdHere};
  try {
    tbl.append();
  } catch (const dbe::Error& e) {
    d->stopped = true;
    utility::ShowErrorBox(QStringLiteral("No contact can be added to the contact table: %1").arg(qs(e.what())));
    return Outcome::Failed;
  }
  d->startRow();
  struct RowEnd {
    Impl& d;
    ~RowEnd() { d.endRow(); }
  } rowEnd{*d};
  d->anySet = false;

  auto writeDirect = [&](int i, const QString& name) -> bool {
    const Target& target = d->sourceTarget(i, name);
    if (target.pos < 0) return false;
    dbe::Field* f = &tbl.field(target.pos);
    // The value: its text, and for table sources the value itself, so dates,
    // times and numbers go over as they are.
    dbe::Value raw;
    dbe::FieldType sourceType = dbe::FieldType::Alpha;
    QString tableText;
    if (tableSource) {
      raw = tblsource().value(i - 1);
      sourceType = tblsource().fieldDef(i - 1).type;
      tableText = tableValue(raw, sourceType);
    }
    const QString& value = tableSource ? tableText : CsvFieldOf(CurrentLine, i);
    if (value.isEmpty()) return true;
    switch (f->type()) {
      case dbe::FieldType::Alpha: {
        QString v = oneLine(value);
        bool mixedNow = false;   // v is in mixed case
        if (mixed) {
          if (target.mixedCase == Target::Case::StateOrCountry) {
            v = mixedStateOrCountry(true, v);
          } else if (target.mixedCase == Target::Case::Mixed && !LooksLikeEmailAddress(v)) {
            ApplyMixedCaseIn(v);
            mixedNow = !target.category;
          }
        }
        if (target.category) v = CategoryLetters(v);
        d->setText(*f, v);
        d->anySet = true;
        if (target.firstName) {
          // Plain ASCII in mixed case comes out of mixed case as it went in.
          const bool asIs = mixedNow && std::all_of(v.begin(), v.end(), [](QChar c) { return c.unicode() < 128; });
          if (asIs) SetDerivedField(QStringLiteral("Dear"), v);
          else SetDerivedField(QStringLiteral("Dear"), ApplyMixedCase(mixed, v));
        }
        break;
      }
      case dbe::FieldType::Short:
      case dbe::FieldType::Integer: {
        std::optional<int64_t> n;
        if (const auto* iv = std::get_if<int64_t>(&raw)) n = *iv;
        else if (const auto* dv = std::get_if<double>(&raw)) n = static_cast<int64_t>(*dv);
        else n = wholeNumber(value);
        if (n) {
          try {
            f->setAsInteger(*n);
            d->anySet = true;
          } catch (const dbe::Error&) {
            // A number the field cannot hold is left out, as the user expects
            // of whole-number fields.
          }
        }
        break;
      }
      case dbe::FieldType::Number:
      case dbe::FieldType::Money: {
        std::optional<double> n;
        if (const auto* dv = std::get_if<double>(&raw)) n = *dv;
        else if (const auto* iv = std::get_if<int64_t>(&raw)) n = static_cast<double>(*iv);
        else {
          QString v = value;
          if (f->type() == dbe::FieldType::Money) {
            for (QChar c : {QLatin1Char('$'), QLatin1Char('#'), QLatin1Char('f')}) {
              const qsizetype at = v.indexOf(c);
              if (at >= 0) v[at] = QLatin1Char(' ');
            }
          }
          n = decimalNumber(v);
        }
        if (n) {
          f->setAsFloat(*n);
          d->anySet = true;
        }
        break;
      }
      case dbe::FieldType::Date: {
        if (const auto* dv = std::get_if<dbe::Date>(&raw)) {
          f->setAsDate(*dv);
          d->anySet = true;
          break;
        }
        const QDate date = ParseDate(value, DateCodes[i], DateCodes[0]);
        if (date.isValid()) {
          f->setAsDate(dbe::Date{utility::dayOfDate(date)});
          d->anySet = true;
        } else {
          f->clear();
        }
        break;
      }
      case dbe::FieldType::Time: {
        if (const auto* tv = std::get_if<dbe::Time>(&raw)) {
          f->setAsTime(*tv);
        } else {
          f->setAsTime(dbe::Time{ParseTime(value).msecsSinceStartOfDay()});
        }
        d->anySet = true;
        break;
      }
      case dbe::FieldType::Memo: {
        QString line = value;
        line.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        line.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        const QString memo = qs(f->asString());
        d->setText(*f, memo.isEmpty() ? line : memo + QStringLiteral("\r\n") + line);
        d->anySet = true;
        break;
      }
      default: break;
    }
    return true;
  };

  auto writePseudo = [&](int i, int pseudo) {
    const QString value = tableSource ? tableValue(tblsource().value(i - 1), tblsource().fieldDef(i - 1).type)
                                      : CsvField(CurrentLine, i);
    if (value.isEmpty()) return;
    const QString v = oneLine(value);
    auto trim = [](const QString& s) { return utility::TrimLeftText(s); };
    switch (pseudo) {
      case 2:
      case 3: {
        const NameParts p = pseudo == 2 ? SplitFirstLast(v) : SplitLastFirst(v);
        const QString first = trim(p.first);
        const QString middle = trim(p.middle);
        SetDerivedField(QStringLiteral("Salut"), ApplyMixedCase(mixed, trim(p.title)));
        SetDerivedField(QStringLiteral("FirstName"),
                        ApplyMixedCase(mixed, middle.isEmpty() ? first : first + QLatin1Char(' ') + middle));
        SetDerivedField(QStringLiteral("Dear"), ApplyMixedCase(mixed, first));
        SetDerivedField(QStringLiteral("LastName"), ApplyMixedCase(mixed, trim(p.last)));
        SetDerivedField(QStringLiteral("Honor"), trim(p.suffix));
        break;
      }
      case 4: {
        const PlaceParts p = SplitCityState(v);
        SetDerivedField(QStringLiteral("City"), ApplyMixedCase(mixed, p.city));
        SetDerivedField(QStringLiteral("State"), mixedStateOrCountry(mixed, trim(p.state)));
        break;
      }
      case 5: {
        const PlaceParts p = SplitCityStateZip(v);
        SetDerivedField(QStringLiteral("City"), ApplyMixedCase(mixed, p.city));
        SetDerivedField(QStringLiteral("State"), p.state);
        SetDerivedField(QStringLiteral("Zip"), p.zip);
        break;
      }
      case 6: AppendToContactField(QStringLiteral("FirstName"), v); break;
      case 7: AppendToContactField(QStringLiteral("Zip"), v); break;
      case 8: {
        QString l1, l2;
        SplitAddressLines(v, 40, l1, l2);
        SetDerivedField(QStringLiteral("Addr1"), ApplyMixedCase(mixed, l1));
        SetDerivedField(QStringLiteral("Addr2"), ApplyMixedCase(mixed, l2));
        break;
      }
      default: break;
    }
  };

  try {
    for (int i = 1; i <= SourceFieldCount && i <= kMaxSourceFields; ++i) {
      const QString& target = ImportMapping[i];
      if (target.isEmpty()) continue;
      if (tableSource && i > tblsource().fieldCount()) continue;
      if (target.startsWith(QLatin1Char('x'))) {
        writePseudo(i, PseudoFieldNumber(target));
      } else {
        writeDirect(i, target);
      }
    }
  } catch (const dbe::Error& e) {
    tbl.cancel();
    if (tableSource) {
      d->reportSourceStop(tblsource().recordNumber(), qs(e.what()));
    } else {
      d->stopped = true;
      utility::ShowErrorBox(QStringLiteral("Record %1 could not be imported: %2").arg(d->recordNo).arg(qs(e.what())));
    }
    return Outcome::Failed;
  }

  if (!d->anySet) {
    tbl.cancel();
    return Outcome::Empty;
  }

  const common::LocalMoment now = common::NowMoment();
  SetContactDB();
  BuildMailingAddress();
  if (dbe::Field* f = d->field(kDateAdded)) f->setAsDate(dbe::Date{utility::dayOfDate(now.date)});
  if (dbe::Field* f = d->field(kTimeAdded)) f->setAsTime(dbe::Time{now.time.msecsSinceStartOfDay()});

  // Each attempt makes a fresh key (see freshRecno); a post that fails, on a
  // key another program took or on a busy table, waits 10 ms and tries again
  // with a new key. A post that still fails after the last attempt is
  // reported.
  //
  // A name first met takes the clock's key. The keys of a name that run
  // ahead of the clock (an import a moment ago of many rows of that name)
  // are consecutive and began at or before the clock, so when they reach
  // past it, the clock's key is one of them: only a post that fails on its
  // key looks up the name's last key in the table, and when that lies at or
  // past the refused one, the row is posted again at once after it.
  const QString keyName = ContactRecnoName(d->fieldText(kCompany), d->fieldText(kLastName));
  dbe::Field* recno = d->field(kRecno);
  common::LocalMoment moment = now;
  bool lookInTable = false;
  QString key, pastTable;
  for (int attempt = 1;;) {
    if (recno) {
      key = pastTable.isEmpty() ? d->freshRecno(keyName, moment, lookInTable) : std::exchange(pastTable, QString());
      d->setText(*recno, key);
    }
    try {
      tbl.post();
      break;
    } catch (const dbe::Error& e) {
      if (e.rowsNotSaved() > 0) {
        tbl.cancel();
        d->reportLost(e.rowsNotSaved(), qs(e.what()));
        return Outcome::Failed;
      }
      if (e.code() == dbe::Code::KeyViolation) {
        d->forgetKey(keyName);
        if (recno && !lookInTable) {
          lookInTable = true;
          pastTable = d->freshRecno(keyName, moment, true);
          if (pastTable != key) continue;
          pastTable.clear();
          d->forgetKey(keyName);
        }
      }
      const bool passing = e.code() == dbe::Code::KeyViolation || e.code() == dbe::Code::RecordLocked ||
                           e.code() == dbe::Code::TableBusy;
      if (!passing || attempt >= kMaxPostAttempts) {
        tbl.cancel();
        d->stopped = true;
        // "after N attempts" only when it was tried again: a failure that
        // is not retried (a full disk) gives its reason alone.
        const QString tries = attempt > 1 ? QStringLiteral(" after %1 attempts").arg(attempt) : QString();
        utility::ShowErrorBox(QStringLiteral("The contact of record %1 could not be added to the contact table%2: "
                                             "%3\n\nNo more records will be imported.")
                                  .arg(recordNumber())
                                  .arg(tries, qs(e.what())));
        return Outcome::Failed;
      }
      utility::WaitMilliseconds(10);
      ++attempt;
      moment = common::NowMoment();
    }
  }

  d->notePosted(recordNumber());
  const qsizetype recordChars = CurrentLine.size();
  CurrentLine.clear();
  ++AcceptedCount;
  testpoint::reach("import.record");
  UpdateAcceptProbability();
  if (refreshCounters) refreshCounters();
  d->pumpMessages();

  if (d->diskLow(recordChars)) {
    d->stopped = true;
    utility::ShowInfoBox(QStringLiteral("Disk space less then 10k. No more records will be imported."));
  }
  return Outcome::Posted;
}

// ---- reading the source -----------------------------------------------------------

bool RecordImporter::startReading() {
  d->recordNo = 0;
  d->tableStarted = false;
  CurrentLine.clear();
  ClearRecordBuffer();
  if (SourceType == kDBaseTable || SourceType == kParadoxTable) return tblsource().isOpen();
  FileObject& f = SourceFile();
  if (f.status != FileObject::kBound) f.Assign();
  return f.Reset() && f.status == FileObject::kBound;
}

RecordImporter::ReadResult RecordImporter::readNextRecord() {
  if (SourceType == kDBaseTable || SourceType == kParadoxTable) {
    SourceTable& t = tblsource();
    try {
      const bool more = d->tableStarted ? t.next() : t.first();
      d->tableStarted = true;
      return more ? ReadResult::Record : ReadResult::End;
    } catch (const dbe::Error& e) {
      d->reportSourceStop(t.recordNumber() + 1, qs(e.what()));
      return ReadResult::Damaged;
    }
  }
  FileObject& f = SourceFile();
  if (f.status != FileObject::kBound || f.Eof()) return ReadResult::End;
  if (SourceType == kCommaDelimited) {
    bool unterminated = false, tooLong = false;
    CurrentLine = ReadSourceLine(f, LineMode::Record, &unterminated, &tooLong);
    ++d->recordNo;
    if (unterminated) {
      d->reportSourceStop(d->recordNo, QStringLiteral("a quoted field that begins in it is not closed."));
      return ReadResult::Damaged;
    }
    if (tooLong) {
      d->reportSourceStop(d->recordNo,
                          QStringLiteral("the record is longer than %1 characters.").arg(kMaxRecordChars));
      return ReadResult::Damaged;
    }
  } else {
    // One line is one field, however long: a field never moves to another.
    ClearRecordBuffer();
    bool tooLong = false;
    for (int k = 0; k < std::max(SourceFieldCount, 1) && !f.Eof(); ++k) {
      bool longLine = false;
      const QString line = ReadSourceLine(f, LineMode::Field, nullptr, &longLine);
      tooLong = tooLong || longLine;
      AppendQuotedField(TrimmedLineText(line, static_cast<int>(line.size())));
    }
    ++d->recordNo;
    if (tooLong) {
      d->reportSourceStop(d->recordNo,
                          QStringLiteral("a line of it is longer than %1 characters.").arg(kMaxRecordChars));
      return ReadResult::Damaged;
    }
  }
  if (f.status != FileObject::kBound) {
    d->stopped = true;  // the file object has said what failed
    return ReadResult::Damaged;
  }
  return ReadResult::Record;
}

void RecordImporter::importAll(bool recordOnShow, const std::function<bool()>& cancelRequested) {
  // A record of the run lives in the data folder while it goes: a crash
  // leaves it for the next start of the import program, which says how
  // many records went in (the rows stamped with this run's time and after).
  const QDateTime started = common::Now();
  // The database is held until every row of the run is committed.
  if (!d->holdTarget()) return;
  struct Release {
    Impl& d;
    ~Release() { d.targetHold.reset(); }
  } release{*d};
  oprecord::Record record;
  QString error;
  if (!oprecord::begin(QString::fromStdString(d->tbl.database().physicalPath()), QString::fromLatin1(kImportRecordKind),
                       {{QStringLiteral("file"), d->sourceName()},
                        {QStringLiteral("db"), TargetDB},
                        {QStringLiteral("day"), utility::dayOfDate(started.date())},
                        {QStringLiteral("ms"), started.time().msecsSinceStartOfDay()}},
                       &record, &error)) {
    d->stopped = true;
    utility::ShowErrorBox(error);
    return;
  }
  struct Finish {
    const oprecord::Record& r;
    ~Finish() { oprecord::finish(r); }
  } finish{record};
  dbe::BulkScope scope = d->tbl.database().bulk(d->tbl.tableName());
  d->scope = &scope;
  d->pendingRecords.clear();
  d->lossReported = false;
  // The window stays alive while a save waits for other programs.
  dbe::Session::instance().setWaitHook([this] { d->pumpMessages(); });
  struct Leave {
    Impl& d;
    ~Leave() {
      d.scope = nullptr;
      dbe::Session::instance().setWaitHook(nullptr);
    }
  } leave{*d};
  auto draw = [&] {
    if (DrawRandom() < AcceptProbability) {
      importonerecord();
    } else {
      ++RejectedCount;
    }
  };
  if (recordOnShow) draw();
  while (!d->stopped) {
    if (cancelRequested && cancelRequested()) break;
    if (readNextRecord() != ReadResult::Record) break;
    if (refreshCounters) refreshCounters();
    UpdateAcceptProbability();
    draw();
  }
  try {
    scope.end();
  } catch (const dbe::Error& e) {
    if (e.rowsNotSaved() > 0) {
      d->reportLost(e.rowsNotSaved(), qs(e.what()));
    } else if (!d->lossReported) {
      d->stopped = true;
      utility::ShowErrorBox(QStringLiteral("The imported contacts could not be saved: %1").arg(qs(e.what())));
    }
  }
}

interrupted::Outcome FinishInterruptedImport(const oprecord::Record& record, const QString& dataDir) {
  const QJsonObject& st = record.state;
  const QString db = st.value(QStringLiteral("db")).toString();
  const int day = st.value(QStringLiteral("day")).toInt();
  const int ms = st.value(QStringLiteral("ms")).toInt();
  auto contacts = dbe::Session::instance().databaseAt(dataDir.toStdString()).table(tables::kContact);
  contacts->setIndexName("LastFirst");
  contacts->open();
  contacts->setReadAhead(200);
  contacts->setRange({dbe::Value(utf8(db))}, {dbe::Value(utf8(db))});
  int count = 0;
  for (contacts->first(); !contacts->eof(); contacts->next()) {
    const dbe::Field& added = contacts->fieldByName("DateAdded");
    if (added.isNull()) continue;
    const int32_t d = added.asDate().day;
    const dbe::Field& at = contacts->fieldByName("TimeAdded");
    if (d > day || (d == day && !at.isNull() && at.asTime().ms >= ms)) ++count;
  }
  return {true, QStringLiteral("The import of %1 into database %2 was interrupted. %3 of its records went in "
                               "and are kept.")
                    .arg(st.value(QStringLiteral("file")).toString(), db)
                    .arg(count)};
}

}  // namespace obimport
