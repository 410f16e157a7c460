#pragma once
// Small helpers the main window's source files share.
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"

#include <QDate>
#include <QTime>
#include <QString>

#include <exception>

namespace ui {
void showException(const std::exception& e);
}

namespace mainutil {

inline QString tr8(const char* text) { return QString::fromUtf8(text); }

// Holds the cursor's controls disabled for a scope, on every way out of it.
struct ControlsOff {
  dbe::Cursor& c;
  explicit ControlsOff(dbe::Cursor& cursor) : c(cursor) { c.disableControls(); }
  ~ControlsOff() { c.enableControls(); }
  ControlsOff(const ControlsOff&) = delete;
  ControlsOff& operator=(const ControlsOff&) = delete;
};

inline bool editing(const dbe::Cursor& c) {
  return c.state() == dbe::State::Edit || c.state() == dbe::State::Insert;
}

// Posts the cursor's pending edit before another window works on its table;
// false (after the error box) when the post failed.
inline bool PostPendingEdit(dbe::Cursor& c) {
  if (!editing(c)) return true;
  try {
    c.post();
    return true;
  } catch (const std::exception& e) {
    ui::showException(e);
    return false;
  }
}

// The field's text on the cursor's row; empty when the cursor lacks it.
inline QString fieldText(const dbe::Cursor& c, const char* name) {
  const dbe::Field* f = c.findField(name);
  return f ? QString::fromStdString(f->asString()) : QString();
}

// The field's date; invalid when blank or missing.
inline QDate fieldDate(const dbe::Cursor& c, const char* name) {
  const dbe::Field* f = c.findField(name);
  return f && !f->isNull() ? utility::dateOfDay(f->asDate().day) : QDate();
}

// The field's time of day; invalid when blank or missing.
inline QTime fieldTime(const dbe::Cursor& c, const char* name) {
  const dbe::Field* f = c.findField(name);
  return f && !f->isNull() ? QTime::fromMSecsSinceStartOfDay(f->asTime().ms) : QTime();
}

// The category number of a code: 'A'-'Z' 1-26, '0'-'5' 27-32 (letters in
// either case); 0 for any other character.
inline int CategoryNumber(QChar code) {
  const char16_t u = code.toUpper().unicode();
  if (u >= 'A' && u <= 'Z') return u - 'A' + 1;
  if (u >= '0' && u <= '5') return u - '0' + 27;
  return 0;
}

inline constexpr const char* kDefaultIndex = "LastFirst";
inline constexpr const char* kAllDatabasesIndex = "LastFirstname";

}  // namespace mainutil
