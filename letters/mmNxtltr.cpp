#include "letters/mmNxtltr.h"

#include "core/Common.h"
#include "core/Copycont.h"
#include "core/OpRecord.h"
#include "core/Tables.h"
#include "core/Utility.h"
#include "platform/dbe/Dbe.h"
#include "platform/sys/TestPoint.h"
#include "schedule/Addevent.h"

#include <QDateTime>
#include <QSysInfo>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QHash>
#include <QStringList>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <unistd.h>

namespace mmnxtltr {
namespace {

namespace text {
const char* const kCopyFailed = "The letter file \"%1\" could not be written from the form letter \"%2\".";
const char* const kFormNotRead = "The form letter \"%1\" was not read: %2.  No letter was made from it.";
}  // namespace text

constexpr int kCounterLimit = 1000;
constexpr int kTakenTimeName = 9999;
constexpr int kSecondsPerDay = 86400;
constexpr int kNamePartWidth = 60;
constexpr int kLongNameWidth = 50;
constexpr int kTemplateNameWidth = 80;
const char* const kEnvelope = "Envelope";

QString text60(const dbe::Cursor& c, const char* name) {
  const dbe::Field* f = c.findField(name);
  return f ? QString::fromStdString(f->asString()).left(kNamePartWidth) : QString();
}

dbe::Date dateValue(const QDate& d) { return dbe::Date{utility::dayOfDate(d)}; }
dbe::Time timeValue(const QTime& t) { return dbe::Time{t.msecsSinceStartOfDay()}; }

// A name taken by a file, a folder or a link (even a dangling one).
bool nameTaken(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

void cancelEdits(dbe::Cursor& c) {
  try {
    if (c.isOpen() && c.state() != dbe::State::Browse) c.cancel();
  } catch (const dbe::Error&) {
  }
}

}  // namespace

QString MakeLetterFileName(const dbe::Cursor& contact, int style, const QString& folder, int counter, bool useCounter,
                           bool shortNames, const QTime& now) {
  if (!useCounter) {
    return common::JoinPath(folder, common::TimeLetterFileName(now));
  }
  const bool companyFirst = style == 1 || style == 3;
  const bool docName = style == 2 || style == 3;
  const QString last = text60(contact, "LastName");
  const QString first = text60(contact, "FirstName");
  const QString company = text60(contact, "Company");
  QString base = utility::LettersAndDigitsOnly(companyFirst ? company + last + first : last + first + company);
  if (base.isEmpty()) base = QStringLiteral("XXXXXXXX");
  if (!shortNames) base = base.left(kLongNameWidth);
  const QString number = QStringLiteral("%1").arg(counter, 3, 10, QLatin1Char('0'));
  QString name;
  if (docName) {
    if (shortNames) base = base.left(5);
    name = base + number + QStringLiteral(".doc");
  } else {
    if (shortNames) base = base.left(8);
    name = base + QLatin1Char('.') + number;
  }
  return common::JoinPath(folder, name);
}

bool FormReadable(const QString& formFile, QWidget* parent) {
  QString why;
  const int fd = utility::OpenSharedFile(formFile, &why);
  if (fd < 0) {
    utility::ShowErrorBox(QString::fromUtf8(text::kFormNotRead).arg(formFile, why), parent);
    return false;
  }
  ::close(fd);
  return true;
}

bool NextLetterFileName(dbe::Cursor& contact, int style, const QString& formFile, const QString& letterFolder,
                        bool shortNames, QString& letterFile, QWidget* parent) {
  // A form that cannot be read stops the letter before its counter moves.
  if (!FormReadable(formFile, parent)) return false;
  const QTime now = common::Now().time();
  int n = 0;
  if (const dbe::Field* last = contact.findField("LastLetterNo"); last && !last->isNull()) {
    n = static_cast<int>(last->asInteger());
  }
  if (n < 0 || n >= kCounterLimit) n = 0;
  QString name;
  bool free = false;
  for (; n < kCounterLimit; ++n) {
    name = MakeLetterFileName(contact, style, letterFolder, n, true, shortNames, now);
    if (!nameTaken(name)) {
      free = true;
      break;
    }
  }
  if (!free) {
    // Every counter is taken: a name from the time, moved on a second at a
    // time while that name exists.
    n = 0;
    QTime at = now;
    name = MakeLetterFileName(contact, style, letterFolder, n, false, shortNames, at);
    for (int step = 0; nameTaken(name) && step < kSecondsPerDay; ++step) {
      n = kTakenTimeName;
      at = at.addSecs(1);
      name = MakeLetterFileName(contact, style, letterFolder, n, false, shortNames, at);
    }
  }
  letterFile = name;
  try {
    contact.edit();
    contact.fieldByName("LastLetterNo").setAsInteger(n);
    contact.post();
  } catch (const dbe::Error& e) {
    cancelEdits(contact);
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return false;
  }
  // Made new: a name taken meanwhile (a link too) is never replaced or
  // written through.
  QString notRead;
  if (!utility::CopyFileToNewName(formFile, name, nullptr, &notRead)) {
    // The form read again for the copy: what stands at its name now.
    utility::ShowErrorBox(notRead.isEmpty() ? QString::fromLatin1(text::kCopyFailed).arg(name, formFile)
                                            : QString::fromUtf8(text::kFormNotRead).arg(formFile, notRead),
                          parent);
    return false;
  }
  return true;
}

void InsertCompletedLetter(dbe::Cursor& eventTable, const std::string& recno, const QDateTime& now,
                           const QString& templateName, const QString& summary, const QString& where,
                           const QString* memo) {
  const QTime at = FreeNewEventTime(eventTable.database(), QString::fromStdString(recno), QStringLiteral("LETTER"),
                                    now.date(), now.time());
  eventTable.insert();
  eventTable.fieldByName("Recno").setAsString(recno);
  eventTable.fieldByName("EventDate").setAsDate(dateValue(now.date()));
  eventTable.fieldByName("EventTime").setAsTime(timeValue(at));
  eventTable.fieldByName("TemplateName").setAsString(templateName.toStdString());
  eventTable.fieldByName("Summary").setAsString(summary.toStdString());
  eventTable.fieldByName("Where").setAsString(where.toStdString());
  eventTable.fieldByName("Type").setAsString("LETTER");
  eventTable.fieldByName("Status").setAsString("T");
  eventTable.fieldByName("Completed").setAsBoolean(true);
  eventTable.fieldByName("DateAdded").setAsDate(dateValue(now.date()));
  eventTable.fieldByName("TimeAdded").setAsTime(timeValue(now.time()));
  if (memo) eventTable.fieldByName("Memo").setAsString(memo->toStdString());
  else copycont::PutKeptMemoInField(eventTable);
  eventTable.post();
}

bool LogSentLetter(const QString& templateFile, const QString& letterFile, const QString& where,
                   dbe::Cursor& eventTable, dbe::Cursor& contactTable, QWidget* parent) {
  const QDateTime now = common::Now();
  const QString templateName = QFileInfo(templateFile).fileName().left(kTemplateNameWidth);
  try {
    const std::string recno = contactTable.fieldByName("Recno").asString();
    InsertCompletedLetter(eventTable, recno, now, templateName, QFileInfo(letterFile).fileName(), where, nullptr);
    contactTable.edit();
    contactTable.fieldByName("DateLetter").setAsDate(dateValue(now.date()));
    contactTable.fieldByName("LastLetterName").setAsString(templateName.toStdString());
    contactTable.post();
  } catch (const dbe::Error& e) {
    cancelEdits(eventTable);
    cancelEdits(contactTable);
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return false;
  }
  return true;
}

bool LogEnvelope(const QString& where, dbe::Cursor& eventTable, dbe::Cursor& contactTable, QWidget* parent) {
  return LogSentLetter(QLatin1String(kEnvelope), QLatin1String(kEnvelope), where, eventTable, contactTable, parent);
}

namespace {

// True when the contact has the log's entry already (its date, its time of
// addition and its template name mark it).
bool logged(dbe::Cursor& events, const std::string& recno, const QDate& day, int ms, const QString& templateName) {
  const dbe::Value date = dateValue(day);
  events.setRange({dbe::Value(recno), date}, {dbe::Value(recno), date});
  for (events.first(); !events.isEmpty() && !events.eof(); events.next()) {
    const dbe::Field& added = events.fieldByName("DateAdded");
    const dbe::Field& at = events.fieldByName("TimeAdded");
    if (events.fieldByName("Type").asString() == "LETTER" && !added.isNull() && added.asDate().day == dateValue(day).day &&
        !at.isNull() && at.asTime().ms == ms &&
        QString::fromStdString(events.fieldByName("TemplateName").asString()) == templateName)
      return true;
  }
  return false;
}

// "1 entry", "3 entries".
QString counted(int n, const char* one, const char* more) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : more));
}

// What a log left out: contacts gone before their entry was written (their
// keys), and databases whose deletion kept their contacts out.
struct LeftOut {
  QStringList contacts;
  std::vector<std::pair<QString, int>> databases;   // the hold's message for each, and its contacts in the log
  // Contacts whose entry is written but whose letter date could not be set
  // (their rows held by another program), and why.
  int unstamped = 0;
  QString unstampedWhy;
  bool unstampedHeld = false;   // all rows are held: the rest are not tried
  bool any() const { return !contacts.isEmpty() || !databases.empty(); }
  // What the log says about them: "entry" for letters, "note" for labels.
  QString report(bool labels) const {
    const QString what = labels ? QStringLiteral("note") : QStringLiteral("entry");
    QStringList lines;
    for (const auto& [message, count] : databases)
      lines << message + QStringLiteral("  No %1 was written for its %2 contact(s).").arg(what).arg(count);
    if (!contacts.isEmpty())
      lines << QStringLiteral("No %1 was written for %2 contact(s): another user deleted them meanwhile.")
                   .arg(what)
                   .arg(contacts.size());
    return lines.join(QLatin1Char('\n'));
  }
};

// Whether two log records' states are the same log (the same letters to the
// same contacts), whenever each was begun.
bool sameLog(const QJsonObject& a, const QJsonObject& b) {
  for (const char* key : {"recnos", "summary", "where", "template", "stamp", "notes", "labels"})
    if (a.value(QLatin1String(key)) != b.value(QLatin1String(key))) return false;
  return true;
}

// Writes the entries of a log record's state; with `skipLogged` the ones
// already there are passed over. The databases of the contacts are held for
// writing while the entries go in, so none of them is deleted meanwhile; a
// contact that is gone (or whose database is being deleted) gets no entry
// and is noted in `left`. A contact deleted by another program while its
// entry went in is seen once the entries are committed, and its entry is
// taken back: the deletion looks for the contact's events again after the
// contact has gone, so one of the two always finds the entry. Returns the
// entries written.
int writeLog(dbe::Database& db, const QJsonObject& st, bool skipLogged, LeftOut& left) {
  const QDateTime now(utility::dateOfDay(st.value(QStringLiteral("day")).toInt()),
                      QTime::fromMSecsSinceStartOfDay(st.value(QStringLiteral("ms")).toInt()));
  const int ms = now.time().msecsSinceStartOfDay();
  const QString summary = st.value(QStringLiteral("summary")).toString();
  const QString where = st.value(QStringLiteral("where")).toString();
  const QString templateName = st.value(QStringLiteral("template")).toString();
  const bool stamp = st.value(QStringLiteral("stamp")).toBool();
  bool notes = st.value(QStringLiteral("notes")).toBool() && !skipLogged;
  auto contacts = db.table(tables::kContact);
  contacts->open();
  // The contacts as they are now, and the databases to hold.
  std::vector<std::string> recnos;
  QHash<QString, std::vector<std::string>> byDatabase;
  for (const QJsonValue& v : st.value(QStringLiteral("recnos")).toArray()) {
    const std::string recno = v.toString().toStdString();
    if (!contacts->findKey({dbe::Value(recno)})) {
      left.contacts << v.toString();
      continue;
    }
    byDatabase[QString::fromStdString(contacts->fieldByName("DB").asString())].push_back(recno);
  }
  std::vector<std::unique_ptr<dbe::NameHold>> holds;
  std::set<std::string> held;
  for (auto it = byDatabase.cbegin(); it != byDatabase.cend(); ++it) {
    QString gone;
    auto hold = common::HoldDatabaseForWriting(db, it.key(), &gone);
    if (!hold) {
      left.databases.emplace_back(gone, int(it.value().size()));
      continue;
    }
    holds.push_back(std::move(hold));
    held.insert(it.value().begin(), it.value().end());
  }
  // In the order the log names them; a contact deleted since the look above
  // is passed over.
  for (const QJsonValue& v : st.value(QStringLiteral("recnos")).toArray()) {
    const std::string recno = v.toString().toStdString();
    if (!held.count(recno)) continue;
    if (contacts->findKey({dbe::Value(recno)})) recnos.push_back(recno);
    else left.contacts << v.toString();
  }
  int written = 0;
  auto probe = db.table(tables::kEvent);
  probe->setIndexName("iRecno");
  probe->open();
  std::vector<std::pair<std::string, bool>> entered;   // each contact with whether this run wrote its entry
  {
    auto events = db.table(tables::kEvent);
    events->open();
    dbe::BulkScope bulk = db.bulk(tables::kEvent);
    const QString none;
    for (const std::string& recno : recnos) {
      if (skipLogged && logged(*probe, recno, now.date(), ms, templateName)) {
        entered.emplace_back(recno, false);
        continue;
      }
      InsertCompletedLetter(*events, recno, now, templateName, summary, where, notes ? nullptr : &none);
      entered.emplace_back(recno, true);
      notes = false;
      ++written;
      testpoint::reach("letterlog.entry");
    }
    bulk.end();
  }
  testpoint::reach("letterlog.written");
  // The entries are committed: a contact gone now takes its entry back. A
  // contact whose row another program holds (edits it, or keeps every row
  // while it deletes a database) is waited for as long as the engine waits;
  // after that it is left to the record: the next start (or this log given
  // again) sets its date without writing its entry again. Rows held for a
  // deletion are held alike for the contacts after it: they are not waited
  // for one by one.
  dbe::BulkScope bulk = db.bulk(tables::kContact);
  for (const auto& [recno, writtenNow] : entered) {
    if (!contacts->findKey({dbe::Value(recno)})) {
      left.contacts << QString::fromStdString(recno);
      if (logged(*probe, recno, now.date(), ms, templateName) && probe->deleteRecord() && writtenNow) --written;
      continue;
    }
    if (left.unstamped > 0 && left.unstampedHeld) {
      ++left.unstamped;
      continue;
    }
    try {
      contacts->edit();
    } catch (const dbe::RecordLocked& e) {
      ++left.unstamped;
      left.unstampedWhy = QString::fromStdString(e.what());
      left.unstampedHeld = dynamic_cast<const dbe::RowsHeld*>(&e) != nullptr;
      continue;
    }
    contacts->fieldByName("DateLetter").setAsDate(dateValue(now.date()));
    if (stamp) contacts->fieldByName("LastLetterName").setAsString(templateName.toStdString());
    contacts->post();
  }
  bulk.end();
  return written;
}

}  // namespace

bool LogLetters(dbe::Database& db, const LetterLog& log, QWidget* parent) {
  if (log.recnos.empty()) return true;
  const QDateTime now = common::Now();
  QJsonArray recnos;
  for (const std::string& r : log.recnos) recnos.append(QString::fromStdString(r));
  const QJsonObject state{{QStringLiteral("recnos"), recnos},
                          {QStringLiteral("summary"), log.summary},
                          {QStringLiteral("where"), log.where},
                          {QStringLiteral("template"), log.templateName.left(kTemplateNameWidth)},
                          {QStringLiteral("stamp"), log.stampLastLetterName},
                          {QStringLiteral("notes"), log.takeKeptNotes},
                          {QStringLiteral("labels"), log.labelNotes},
                          {QStringLiteral("day"), utility::dayOfDate(now.date())},
                          {QStringLiteral("ms"), now.time().msecsSinceStartOfDay()}};
  const QString dataDir = QString::fromStdString(db.physicalPath());
  // The same log given again after this program left it unfinished (its
  // dates not set, or an error midway): the earlier one is finished instead,
  // so that no entry is written twice.
  oprecord::Record record;
  bool again = false;
  for (const oprecord::Record& r : oprecord::pending(dataDir, QString::fromLatin1(kLetterLogRecordKind)))
    if (r.actionable() && r.pid == ::getpid() && r.host == QSysInfo::machineHostName() && oprecord::ownerRunning(r) &&
        sameLog(r.state, state)) {
      record = r;
      again = true;
      break;
    }
  QString error;
  if (!again && !oprecord::begin(dataDir, QString::fromLatin1(kLetterLogRecordKind), state, &record, &error)) {
    utility::ShowErrorBox(error, parent);
    return false;
  }
  LeftOut left;
  int written = 0;
  try {
    written = writeLog(db, record.state, again, left);
  } catch (const dbe::Error& e) {
    utility::ShowErrorBox(QString::fromStdString(e.what()), parent);
    return false;
  }
  const bool labels = log.labelNotes;
  QStringList said;
  if (left.unstamped > 0) {
    // The entries stand; the record stays for the dates.
    const QString entries = written == 0 ? QStringLiteral("Every %1 was").arg(labels ? "note" : "entry")
                            : written == 1 ? QStringLiteral("The %1 was").arg(labels ? "note" : "entry")
                                           : QStringLiteral("The %1 %2 were").arg(written).arg(labels ? "notes" : "entries");
    said << QStringLiteral("%1 written in the contacts' history, but the date of the last letter could not be set for "
                           "%2: %3\nThe next start of the program sets it; no %4 is written twice.")
                .arg(entries, counted(left.unstamped, "contact", "contacts"), left.unstampedWhy,
                     labels ? QStringLiteral("note") : QStringLiteral("entry"));
  } else {
    oprecord::finish(record);
  }
  // The others are logged; those left out are said.
  if (left.any()) said << left.report(labels);
  if (!said.isEmpty()) utility::ShowErrorBox(said.join(QLatin1Char('\n')), parent);
  return true;
}

interrupted::Outcome FinishInterruptedLetterLog(const oprecord::Record& record, const QString& dataDir) {
  dbe::Database& db = dbe::Session::instance().databaseAt(dataDir.toStdString());
  const int total = record.state.value(QStringLiteral("recnos")).toArray().size();
  LeftOut left;
  const int written = writeLog(db, record.state, true, left);
  const bool labels = record.state.value(QStringLiteral("labels")).toBool();
  const QString more = left.any() ? QStringLiteral("\n") + left.report(labels) : QString();
  const QString what = labels ? QStringLiteral("Noting %1 printed labels in the contacts' history was interrupted; ")
                              : QStringLiteral("Recording %1 letters sent in the contacts' history was interrupted; ");
  QString done;
  if (written == 0)
    done = labels ? QStringLiteral("every note had been written.") : QStringLiteral("every entry had been written.");
  else if (written == 1)
    done = labels ? QStringLiteral("the 1 note still missing has now been written.")
                  : QStringLiteral("the 1 entry still missing has now been written.");
  else
    done = (labels ? QStringLiteral("the %1 notes still missing have now been written.")
                   : QStringLiteral("the %1 entries still missing have now been written."))
               .arg(written);
  // Dates another program still holds are left to the record once more.
  QString dates;
  if (left.unstamped > 0)
    dates = QStringLiteral("\nThe date of the last letter could not be set for %1: %2")
                .arg(counted(left.unstamped, "contact", "contacts"), left.unstampedWhy);
  return {left.unstamped == 0, what.arg(total) + done + dates + more};
}

}  // namespace mmnxtltr
