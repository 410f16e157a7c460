#include "letters/Fltevent.h"
#include "letters/Rpengine.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

namespace rpform {

namespace {

std::string fieldString(const dbe::Cursor& c, const char* name) { return c.fieldByName(name).asString(); }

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

// Whether the event row is of the kind the definition lists ("EVENT": any).
bool ofListedKind(const reportstruct& def, const dbe::Cursor& events) {
  const QString kind = def.eventKind.toUpper();
  return kind == QLatin1String("EVENT") || QString::fromStdString(fieldString(events, "Type")) == kind;
}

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
    contacts.first();
    int n = 0;
    while (!contacts.eof()) {
      if (keepGoing && !keepGoing(++n)) {
        finished = false;
        break;
      }
      if (!passes || passes(contacts)) {
        engine.createcustomid(engine.showName, engine.showCompany, engine.showPhone, engine.showAddress);
        if (def.hasEventFields) {
          const std::string recno = fieldString(contacts, "Recno");
          events.findNearest({dbe::Value(recno)});
          while (!events.eof() && fieldString(events, "Recno") == recno) {
            if (ofListedKind(def, events) && fltevent::EventPassesFilter(events))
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
  events.first();
  int n = 0;
  while (!events.eof()) {
    const bool passesEvent = ofListedKind(engine.definition(), events) && fltevent::EventPassesFilter(events);
    if (keepGoing && !keepGoing(++n)) return false;
    if (passesEvent && contacts.findKey({dbe::Value(fieldString(events, "Recno"))})) {
      if (!passes || passes(contacts)) {
        engine.createcustomid(engine.showName, engine.showCompany, engine.showPhone, engine.showAddress);
        engine.printRecord(&contacts, &events, engine.identityBlock);
      }
    }
    if (!events.next()) break;
  }
  return true;
}

}  // namespace rpform
