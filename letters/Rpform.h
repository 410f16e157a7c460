#pragma once
// Report definitions: the text files "*.rpt" of the data folder that describe
// each report the user can run, and the record one loaded definition is held
// in.
//
// A definition is one value per line (lines end in CR, LF or CR LF):
//   title, type ("Contact" or "Calendar"), event kind, width in tenths of an
//   inch (empty: 75), number of field entries (empty: 0),
// then for each entry thirteen lines:
//   table (0 contacts, 1 events), prefix, suffix, heading ("<fieldname>" for
//   the field's caption), field name, output line (from 1), left and right
//   edge in tenths of an inch from the left margin, and the logicals Totals,
//   Count, Averages, Largest, Smallest (true only for exactly "TRUE").
// At most 30 entries are read; a line past the end of the file reads empty.
#include <QString>

#include <array>
#include <memory>

namespace rpform {

inline constexpr int kMaxFields = 30;

// One field entry, and the totals the report engine gathers for it.
struct layoutstruct {
  int table = 2;             // 0 contacts, 1 events; the blank template holds 2
  QString prefix, suffix, heading, fieldName;
  int line = 0;              // 0 to 255
  int start = 0, end = 0;    // tenths of an inch from the left margin
  bool Totals = false, Count = false, Averages = false, Largest = false, Smallest = false;

  // Accumulators of a run.
  double sum = 0;
  double largest = 0;
  double smallest = 0;
  int count = 0;
  bool seen = false;         // a value was gathered
};

struct reportstruct {
  QString title, type, eventKind;
  int width = 0;             // tenths of an inch
  int count = 0;             // as read; the engine uses at most kMaxFields
  bool hasContactFields = false;
  bool hasEventFields = false;
  // Entry 0 is the blank template; entries 1 to 30 the fields in file order.
  std::array<layoutstruct, kMaxFields + 1> fields;

  int usedFields() const { return count < 0 ? 0 : (count > kMaxFields ? kMaxFields : count); }
};

// The definition of the reports window, from its creation to its Close.
extern std::unique_ptr<reportstruct> reportDefinition;

// "Report File": the word the definition reader's messages name the file by.
inline constexpr const char* kReportFileKind = "Report File";

// Makes an empty definition with the blank template in every entry; false
// when memory is short.
bool AllocReportDefinition();
// Every entry back to the template, both has-flags cleared.
void ResetReportDefinition();
void ResetReportDefinition(reportstruct& definition);
// Reads the file (its full path) into reportDefinition; false after the
// reader's error box. A failed load leaves the definition as it was and the
// file closed.
bool LoadReportDefinition(const QString& fileName);
bool LoadReportDefinition(const QString& fileName, reportstruct& into);
void FreeReportDefinition();

}  // namespace rpform
