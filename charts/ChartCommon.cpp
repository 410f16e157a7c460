/*
 * Builds the pieces the chart windows share: read-only cursors over the DATABASE and CONTACT
 * tables, narrowed to one logical database and a row test; a paced step that keeps the UI
 * responsive during a walk; grids of vertical meters with their labels; the filter panel; and
 * print-time whitening. ChartDialog ties walks to closing. beginWalk marks a walk. A close or done
 * during the walk is recorded and stopWalk is called. endWalk then performs the recorded close.
 * Every beginWalk must be paired with endWalk, and callers must check its result, since false
 * means done has already run.
 */
#include "charts/ChartCommon.h"

#include "core/Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/WalkFields.h"
#include "platform/ui/LongLoop.h"
#include "platform/ui/MeterBar.h"
#include "platform/ui/print/WindowImagePrinter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <QGridLayout>
#include <QLabel>


namespace charts {

QStringList DatabaseNames(dbe::Database& db) {
  QStringList names;
  auto t = db.table(tables::kDatabase);
  t->setReadOnly(true);
  t->open();
  // Names come in the order the cursor walks the table, one per row, taken from its DB field;
  // repeated names are kept.
  for (t->first(); !t->eof(); t->next()) names << QString::fromStdString(t->fieldByName("DB").asString());
  return names;
}

std::unique_ptr<dbe::Cursor> OpenContacts(dbe::Database& db, const QString& dbName, const RowTest& test) {
  auto c = db.table(tables::kContact);
  c->setReadOnly(true);
  c->open();
  c->setReadAhead(500);
  // An empty name walks the whole table in its natural order. Otherwise a range whose low and high
  // keys are equal on the leading DB column keeps only that database's rows, e.g. "Sales" to
  // "Sales".
  if (dbName.isEmpty()) {
    c->setIndexName("");
  } else {
    // The first secondary index leads with DB.
    c->setIndexName("LastFirst");
    const dbe::Value key(dbName.toStdString());
    c->setRange({key}, {key});
  }
  // An empty test leaves the cursor unfiltered, so every row in range is walked.
  if (test) {
    c->setRecordFilter(test);
    c->setFiltered(true);
  }
  return c;
}

Step PacedStep(std::function<void(int64_t rows)> show) {
  // The pump timer is captured into the closure and kept across calls (mutable), so its check
  // spans the whole walk. Rows 10, 20, 30 and so on are candidates, but the display and message
  // pump run only when the timer is also due, so a fast walk does not redraw on every tenth row.
  return [show = std::move(show), pump = ui::PumpTimer()](int64_t rows) mutable {
    if (rows % 10 == 0 && pump.due()) {
      if (show) show(rows);
      ui::processMessages();
    }
    // The abort is checked on every row, not only the paced ones, so an abort asked for while
    // messages ran stops the walk at the next row.
    return !ui::abortRequested();
  };
}

RecnoSet ContactKeys(dbe::Database& db, const QString& dbName, const RowTest& test) {
  RecnoSet keys;
  auto c = OpenContacts(db, dbName, test);
  // Only Recno is read per row, apart from whatever the record filter reads; the set drops
  // repeated keys.
  dbe::setWalkFields(*c, {"Recno"});
  const dbe::Field& recno = c->fieldByName("Recno");
  for (c->first(); !c->eof(); c->next()) keys.insert(recno.asString());
  return keys;
}

// Column k gets its count label in grid row `row`, its bar in row+1, its upper label in row+2 and,
// with withLower, its lower label in row+3, so anything else added to the grid must start below
// those rows. When fixedUpper is shorter than count, the remaining upper labels start blank; the
// period panel passes an empty list, giving 18 blank labels.
MeterRow AddMeterRow(QWidget* owner, QGridLayout* grid, int row, int count, const QStringList& fixedUpper,
                     bool withLower) {
  MeterRow r;
  for (int k = 0; k < count; ++k) {
    auto* cnt = new QLabel(owner);
    cnt->setAlignment(Qt::AlignCenter);
    auto* bar = new MeterBar(Qt::Vertical, owner);
    bar->setMinimumHeight(60);
    auto* up = new QLabel(k < fixedUpper.size() ? fixedUpper[k] : QString(), owner);
    up->setAlignment(Qt::AlignCenter);
    grid->addWidget(cnt, row, k, Qt::AlignHCenter);
    grid->addWidget(bar, row + 1, k, Qt::AlignHCenter);
    grid->addWidget(up, row + 2, k, Qt::AlignHCenter);
    r.counts.push_back(cnt);
    r.bars.push_back(bar);
    r.upper.push_back(up);
    if (withLower) {
      auto* low = new QLabel(owner);
      low->setAlignment(Qt::AlignCenter);
      grid->addWidget(low, row + 3, k, Qt::AlignHCenter);
      r.lower.push_back(low);
    }
  }
  // Only the bar row stretches, so extra height goes to the meters rather than the labels.
  grid->setRowStretch(row + 1, 1);
  return r;
}

void ColorMeters(const std::vector<MeterBar*>& bars, const QColor& used, const QColor& shadow) {
  // The shadow colour fills both of the last two colour slots.
  for (MeterBar* b : bars) b->setColors(used, shadow, shadow);
}

PeriodPanel MakePeriodPanel(QWidget* owner, const char* pastHint, const char* nowHint, const char* futureHint) {
  PeriodPanel p;
  p.panel = new QFrame(owner);
  auto* grid = new QGridLayout(p.panel);
  // 18 columns with lower labels fill rows 0 to 3, so the navigation row goes in row 4, spanning
  // all 18 columns.
  p.bars = AddMeterRow(p.panel, grid, 0, 18, {}, true);
  auto button = [&](const char* hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(p.panel);
    b->setIcon(owner->style()->standardIcon(icon));
    b->setToolTip(QString::fromUtf8(hint));
    return b;
  };
  p.sbPastPast = button("Previous 8 time periods", QStyle::SP_MediaSeekBackward);
  p.sbPast = button(pastHint, QStyle::SP_ArrowLeft);
  p.sbNow = button(nowHint, QStyle::SP_MediaStop);
  p.sbFuture = button(futureHint, QStyle::SP_ArrowRight);
  p.sbFutFuture = button("Next 8 time periods", QStyle::SP_MediaSeekForward);
  auto mark = [&](const char* hint, QStyle::StandardPixmap icon) {
    auto* l = new QLabel(p.panel);
    l->setPixmap(owner->style()->standardIcon(icon).pixmap(16, 16));
    l->setToolTip(QString::fromUtf8(hint));
    // The marks start hidden; the date chart's compute shows them when events fall before or after
    // the bars.
    l->hide();
    return l;
  };
  p.imLeft = mark("There are more events in the past", QStyle::SP_ArrowBack);
  p.imRight = mark("There are more events in the future", QStyle::SP_ArrowForward);
  auto* row = new QHBoxLayout;
  row->addWidget(p.imLeft);
  row->addStretch(1);
  // The five buttons sit centred between two stretches, with the marks pushed to the far ends.
  for (QToolButton* b : {p.sbPastPast, p.sbPast, p.sbNow, p.sbFuture, p.sbFutFuture}) row->addWidget(b);
  row->addStretch(1);
  row->addWidget(p.imRight);
  grid->addLayout(row, 4, 0, 1, 18);
  return p;
}

QFrame* MakeWeekdayPanel(QWidget* owner, MeterRow& bars) {
  auto* panel = new QFrame(owner);
  auto* grid = new QGridLayout(panel);
  bars = AddMeterRow(panel, grid, 0, 7,
                     {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                      QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")},
                     false);
  return panel;
}

QFrame* MakeHourPanel(QWidget* owner, const QString& caption, MeterRow& bars) {
  auto* panel = new QFrame(owner);
  auto* grid = new QGridLayout(panel);
  QStringList hours;
  for (int i = 0; i < 24; ++i)
    hours << (i == 0 ? QStringLiteral("M") : i == 12 ? QStringLiteral("N") : QString::number(i % 12));
  bars = AddMeterRow(panel, grid, 0, 24, hours, false);
  // Rows 0 to 2 hold the meters (there are no lower labels), so the caption takes row 3 across all
  // 24 columns.
  grid->addWidget(new QLabel(caption, panel), 3, 0, 1, 24, Qt::AlignHCenter);
  return panel;
}

void ShowFilterName(QFrame* back, QLabel* panel, const QString& name) {
  // An empty name and the literal "No filter selected" both count as no filter, so the panel
  // always shows some text.
  const bool active = !name.isEmpty() && name != QLatin1String(kNoFilter);
  panel->setText(active ? name : QString::fromLatin1(kNoFilter));
  QPalette p = back->palette();
  // The inactive colour is the panel's own Button colour, so it follows the current palette.
  p.setColor(QPalette::Window, active ? QColor(Qt::yellow) : back->palette().color(QPalette::Button));
  back->setAutoFillBackground(true);
  back->setPalette(p);
}

bool PrintWindow(QWidget* window, const std::function<void(bool white)>& whiten) {
  return ui::print::printWindowImage(window, whiten);
}

void WhitenWidgets(const std::vector<QWidget*>& widgets, bool white) {
  for (QWidget* w : widgets) {
    // Undoing restores the application's palette for the widget rather than any palette set on it
    // earlier, so custom colours must be re-applied afterwards, as the date chart's whiten does.
    if (!white) {
      w->setPalette(QApplication::palette(w));
      w->setAutoFillBackground(false);
      continue;
    }
    // Window, Base and Button are all set, so frames, edit fields and buttons print on white.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Button, Qt::white);
    w->setAutoFillBackground(true);
    w->setPalette(p);
  }
}

void WhitenMeters(const std::vector<MeterBar*>& meters, bool white) {
  // Undoing passes a default-constructed QColor.
  for (MeterBar* m : meters) m->setUnusedColor(white ? QColor(Qt::white) : QColor());
}

void ChartDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The base handler runs on every show, but FormShow runs only on the first, so showing the
  // window again does not reset the chart.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void ChartDialog::watchFilterPanel(QLabel* panel) {
  filterPanel_ = panel;
  // Clicks arrive through eventFilter, since a QLabel has no clicked signal.
  panel->installEventFilter(this);
}

bool ChartDialog::eventFilter(QObject* o, QEvent* e) {
  // Only a release on the watched label is consumed; every other event goes to the default
  // handling.
  if (o == filterPanel_ && e->type() == QEvent::MouseButtonRelease) {
    pnlFilterClick();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void ChartDialog::beginWalk() { walking_ = true; }

bool ChartDialog::endWalk() {
  // walking_ is cleared before done runs, so done passes straight to QDialog::done instead of
  // recording another request.
  walking_ = false;
  if (!closeAsked_) return true;
  closeAsked_ = false;
  done(closeResult_);
  return false;
}

void ChartDialog::closeEvent(QCloseEvent* e) {
  // A close during a walk is deferred. The result Rejected is stored, the walk is asked to stop,
  // and the event is ignored, so the window stays open until endWalk.
  if (walking_) {
    closeAsked_ = true;
    closeResult_ = QDialog::Rejected;
    stopWalk();
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void ChartDialog::done(int r) {
  // Accept, reject and Escape all reach done. During a walk the result is kept for endWalk
  // instead, so the latest request wins.
  if (walking_) {
    closeAsked_ = true;
    closeResult_ = r;
    stopWalk();
    return;
  }
  QDialog::done(r);
}

}  // namespace charts
