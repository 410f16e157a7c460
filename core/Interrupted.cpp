#include "core/Interrupted.h"

#include "platform/sys/TestPoint.h"
#include "platform/ui/MessageBox.h"

#include <QJsonArray>
#include <QJsonObject>

#include <exception>
#include <utility>

namespace interrupted {

namespace {

// One line of the start's message: finished (or undone) work, or work that
// waits.
struct Line {
  QString text;
  bool done = false;
};

// This start's notice: the reports of the records it settled, each under the
// id of the record it came from (and those of earlier starts' notices it
// took over, under theirs), written as one record of this process before a
// settled record goes. A start that ends before its message was closed
// leaves the record; the next start takes its reports over. A record's
// report is there once, however often the work was taken up: a start
// killed between keeping a report and removing the record it came from
// settles that record again, and its new report takes the place of the old.
class Notice {
 public:
  explicit Notice(QString dataDir) : dataDir_(std::move(dataDir)) {}
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

  // Takes over the reports of an earlier start's notice. That notice goes
  // once this one holds them (removed through `folder`, the data folder
  // as the record lock opened it); when this one cannot be written, it
  // goes with this one.
  void adopt(const oprecord::Record& earlier, const sys::OpenFolder* folder) {
    for (const QJsonValue& v : earlier.state.value(QStringLiteral("said")).toArray()) {
      const QJsonObject o = v.toObject();
      // Said again, in the words that give the work to the start that did it.
      const QString later = o.value(QStringLiteral("later")).toString();
      const QString text = later.isEmpty() ? o.value(QStringLiteral("text")).toString() : later;
      if (!text.isEmpty()) put(o.value(QStringLiteral("from")).toString(), {text, QString()});
    }
    if (write()) {
      testpoint::reach("notice.adopted");
      oprecord::finish(earlier, folder);
    }
    else
      earlier_ << earlier;
  }

  // Keeps the report of the record `from`, written before that record goes,
  // with the words a later start says it in.
  void keep(const QString& from, const QString& text, const QString& saidAgain) {
    put(from, {text, saidAgain});
    write();
  }

  QStringList texts() const {
    QStringList out;
    for (const auto& e : entries_) out << e.second.first;
    return out;
  }

  // The message has been closed: the notice (and any earlier one it could
  // not replace) goes.
  void remove() {
    oprecord::finish(record_);   // nothing to do when it was never written
    for (const oprecord::Record& r : earlier_) oprecord::finish(r);
  }

 private:
  // A report: its words now, and those of a later start (empty: the same).
  using Words = std::pair<QString, QString>;

  void put(const QString& from, const Words& words) {
    for (auto& e : entries_) {
      if (!from.isEmpty() && e.first == from) {
        e.second = words;
        return;
      }
    }
    entries_.append({from, words});
  }

  bool write() {
    QJsonArray said;
    for (const auto& e : entries_) {
      QJsonObject o{{QStringLiteral("from"), e.first}, {QStringLiteral("text"), e.second.first}};
      if (!e.second.second.isEmpty()) o.insert(QStringLiteral("later"), e.second.second);
      said.append(o);
    }
    const QJsonObject state{{QStringLiteral("said"), said}};
    if (record_.path.isEmpty())
      return oprecord::begin(dataDir_, QString::fromLatin1(kNoticeRecordKind), state, &record_);
    record_.state = state;
    return oprecord::update(record_);
  }

  QString dataDir_;
  oprecord::Record record_;   // its path is empty until it has been written
  QList<std::pair<QString, Words>> entries_;
  QList<oprecord::Record> earlier_;
};

bool isNotice(const oprecord::Record& record) { return record.kind == QLatin1String(kNoticeRecordKind); }

// FinishAll; with `notice`, the reports of settled records (and of the
// earlier starts' notices) go into it rather than into the lines.
QList<Line> finishAll(const QString& dataDir, const Routines& routines, Notice* notice) {
  QList<Line> lines;
  if (dataDir.isEmpty()) return lines;
  oprecord::FolderLock lock(dataDir);
  if (!lock.held()) {
    lines << Line{lock.problem(), false};
    return lines;
  }
  const QList<oprecord::Record> records = oprecord::orphaned(dataDir, QString(), lock.folder());
  // Another user's notice is theirs to see.
  if (notice)
    for (const oprecord::Record& record : records)
      if (isNotice(record) && record.actionable()) notice->adopt(record, lock.folder());
  for (const oprecord::Record& record : records) {
    if (isNotice(record)) continue;
    const auto routine = routines.constFind(record.kind);
    if (routine == routines.constEnd()) continue;
    if (!record.actionable()) {
      const QString line = oprecord::LeftAlone(record, lock.folder());
      if (!line.isEmpty()) lines << Line{line, false};
      continue;
    }
    Outcome outcome;
    try {
      outcome = (*routine)(record, dataDir);
    } catch (const std::exception& e) {
      outcome.settled = false;
      outcome.report = QString::fromStdString(e.what());
    }
    if (!outcome.report.isEmpty()) {
      if (outcome.settled && notice) {
        notice->keep(record.id, outcome.report, outcome.laterReport);
        testpoint::reach("notice.kept");
      } else
        lines << Line{outcome.report, outcome.settled};
    }
    if (outcome.settled) oprecord::finish(record, lock.folder());
  }
  return lines;
}

}  // namespace

QStringList FinishAll(const QString& dataDir, const Routines& routines) {
  QStringList reports;
  for (const Line& line : finishAll(dataDir, routines, nullptr)) reports << line.text;
  return reports;
}

void FinishInterrupted(const QString& dataDir, const Routines& routines, QWidget* parent) {
  Notice notice(dataDir);
  const QList<Line> lines = finishAll(dataDir, routines, &notice);
  QStringList done = notice.texts(), waiting;
  for (const Line& line : lines) (line.done ? done : waiting) << line.text;
  if (done.isEmpty() && waiting.isEmpty()) {
    notice.remove();
    return;
  }
  const QString gap = QStringLiteral("\n\n");
  QStringList parts;
  if (!done.isEmpty()) parts << QString::fromLatin1(kHeading) + gap + done.join(gap);
  if (!waiting.isEmpty()) parts << QString::fromLatin1(kWaitingHeading) + gap + waiting.join(gap);
  ui::messageBox(parts.join(gap), QString(), ui::Icon::Information, ui::Buttons::Ok, ui::Sound::None, parent);
  notice.remove();
}

}  // namespace interrupted
