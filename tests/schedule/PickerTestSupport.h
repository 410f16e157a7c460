#pragma once
// Helpers for the picker tests: a combo bound to a field that counts the
// times it was put into edit mode, and a way to act on the modal window a
// routine opens.
#include "schedule/PickerCombo.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// A double click as the mouse delivers it: press and release, then the
// double click on the same spot.
inline void doubleClick(QWidget* widget, const QPoint& pos) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
}

struct FakeCombo : PickerCombo {
  QLineEdit edit;
  bool bound = false;
  QDate date;   // the bound field's value
  QTime time;
  int edits = 0;  // times the field was written

  QWidget* control() const override { return const_cast<QLineEdit*>(&edit); }
  QString text() const override { return edit.text(); }
  void setText(const QString& text) override { edit.setText(text); }
  bool isDataBound() const override { return bound; }
  QDate fieldDate() const override { return date; }
  QTime fieldTime() const override { return time; }
  void setFieldDate(const QDate& value) override {
    ++edits;
    date = value;
  }
  void setFieldTime(const QTime& value) override {
    ++edits;
    time = value;
  }
};

// Runs `act` on the modal window of type W once the routine has opened it.
template <typename W>
void whenModal(std::function<void(W*)> act) {
  QTimer::singleShot(0, [act] {
    auto* form = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!form) {
      ADD_FAILURE() << "no modal window of the expected kind";
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    act(form);
  });
}
