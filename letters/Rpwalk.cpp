#include "letters/Fltevent.h"
#include "letters/Rpengine.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"

#include <QAbstractEventDispatcher>

#include <algorithm>

namespace rpform {

namespace {

// Rows read per statement by the walks of the contacts or the events in turn.
constexpr int kWalkReadAhead = 256;

// Restores a cursor's index when the walk ends, however it ends.
struct IndexKept {
  dbe::Cursor& c;
  std::string name;
  explicit IndexKept(dbe::Cursor& cursor) : c(cursor), name(cursor.indexName()) {}
  ~IndexKept() {
    try {
      c.setIndexName(name);
    } catch (...) {
    }
  }
};

// The names among `names` that are fields of the cursor's table.
std::vector<std::string> tableFields(const dbe::Cursor& c, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (const dbe::Field* f = c.findField(n); f && f->kind() == dbe::Field::Kind::Data) out.push_back(n);
  return out;
}

// While a walk lasts, the cursor reads only the fields the report uses
// (another field read still comes, with the rest of its row) and `rows` rows
// per statement; after it, every field and the cursor's own count again.
class WalkSetup {
 public:
  WalkSetup(dbe::Cursor& c, const std::vector<std::string>& names, int rows)
      : readAhead_(c, rows), fields_(c, tableFields(c, names)) {}

 private:
  dbe::ReadAheadScope readAhead_;
  dbe::WalkFieldsScope fields_;
};

// The fields of an event row a walk reads: the engine's, the kind and the
// contact key, and the event filter's.
std::vector<std::string> eventFields(const ReportEngine& engine) {
  std::vector<std::string> names = engine.fieldsRead(1);
  names.emplace_back("Recno");
  names.emplace_back("Type");
  for (std::string& n : fltevent::EventFilterFields()) names.push_back(std::move(n));
  return names;
}

// The fields of a contact row a walk reads: the engine's, and the logical
// database, which the callers' contact tests read.
std::vector<std::string> contactFields(const ReportEngine& engine) {
  std::vector<std::string> names = engine.fieldsRead(0);
  names.emplace_back("DB");
  return names;
}

// Whether an event row is of the kind the definition lists ("EVENT": any).
class ListedKind {
 public:
  ListedKind(const reportstruct& def, const dbe::Cursor& events)
      : kind_(def.eventKind.toUpper()), any_(kind_ == QLatin1String("EVENT")), type_(events.fieldByName("Type")) {}
  bool operator()() const { return any_ || QString::fromStdString(type_.asString()) == kind_; }

 private:
  QString kind_;
  bool any_;
  const dbe::Field& type_;
};

// The walk's statements share one read transaction per table (taken again
// every 50 ms, or sooner when another program waits to write); it is given
// up whenever the event loop is about to wait, so a window opened while the
// report runs (an alarm) keeps no other program from writing.
class WalkReads {
 public:
  WalkReads(dbe::Cursor& a, dbe::Cursor& b) : scope_{&a, &b} {
    if (auto* loop = QAbstractEventDispatcher::instance())
      waiting_ = QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, [this] { scope_.release(); });
  }
  ~WalkReads() { QObject::disconnect(waiting_); }
  void yield() { scope_.yield(); }
  WalkReads(const WalkReads&) = delete;
  WalkReads& operator=(const WalkReads&) = delete;

 private:
  dbe::ReadScope scope_;
  QMetaObject::Connection waiting_;
};

}  // namespace

bool contactReport(ReportEngine& engine, dbe::Cursor& contacts, dbe::Cursor& events, const ContactPasses& passes,
                   const KeepGoing& keepGoing) {
  const reportstruct& def = engine.definition();
  engine.groupByContact = true;
  engine.clearPending();
  bool finished = true;
  {
    IndexKept keep(events);
    events.setIndexName("iRecno");
    const WalkSetup contactWalk(contacts, contactFields(engine), kWalkReadAhead);
    const WalkSetup eventWalk(events, eventFields(engine), 2);
    const dbe::Field& contactRecno = contacts.fieldByName("Recno");
    const dbe::Field& eventRecno = events.fieldByName("Recno");
    const ListedKind listed(def, events);
    int eventsBefore = 8;
    WalkReads reads(contacts, events);
    contacts.first();
    int n = 0;
    while (!contacts.eof()) {
      reads.yield();
      if (keepGoing && !keepGoing(++n)) {
        finished = false;
        break;
      }
      if (!passes || passes(contacts)) {
        engine.createcustomid(engine.showName, engine.showCompany, engine.showPhone, engine.showAddress);
        if (def.hasEventFields) {
          // The contact's events and the row after them (where the walk
          // stops) come in one statement when the contact has at most one
          // event more than the contact before it.
          const std::string recno = contactRecno.asString();
          events.setReadAhead(std::min(eventsBefore + 2, kWalkReadAhead));
          events.findNearest({dbe::Value(recno)});
          eventsBefore = 0;
          while (!events.eof() && eventRecno.asString() == recno) {
            ++eventsBefore;
            if (listed() && fltevent::EventPassesFilter(events))
              engine.printRecord(&contacts, &events, engine.identityBlock);
            if (!events.next()) break;
          }
        } else {
          engine.printRecord(&contacts, &events, engine.identityBlock);
        }
      }
      if (!contacts.next()) break;
    }
  }
  engine.printtotal(&contacts);
  return finished;
}

bool calendarReport(ReportEngine& engine, dbe::Cursor& contacts, dbe::Cursor& events, const ContactPasses& passes,
                    const KeepGoing& keepGoing) {
  engine.groupByContact = false;
  engine.clearPending();
  IndexKept keep(events);
  events.setIndexName("");
  const WalkSetup eventWalk(events, eventFields(engine), kWalkReadAhead);
  const WalkSetup contactLookups(contacts, contactFields(engine), contacts.readAhead());
  const dbe::Field& eventRecno = events.fieldByName("Recno");
  const dbe::Field& contactRecno = contacts.fieldByName("Recno");
  const ListedKind listed(engine.definition(), events);
  // The contact found last: the next event of the same contact keeps it
  // while the cursor still stands on it.
  std::string foundRecno;
  bool found = false;
  WalkReads reads(contacts, events);
  events.first();
  int n = 0;
  while (!events.eof()) {
    reads.yield();
    const bool passesEvent = listed() && fltevent::EventPassesFilter(events);
    if (keepGoing && !keepGoing(++n)) return false;
    if (passesEvent) {
      const std::string recno = eventRecno.asString();
      if (!found || recno != foundRecno || contactRecno.asString() != recno) {
        found = contacts.findKey({dbe::Value(recno)});
        foundRecno = recno;
      }
      if (found && (!passes || passes(contacts))) {
        engine.createcustomid(engine.showName, engine.showCompany, engine.showPhone, engine.showAddress);
        engine.printRecord(&contacts, &events, engine.identityBlock);
      }
    }
    if (!events.next()) break;
  }
  return true;
}

}  // namespace rpform
