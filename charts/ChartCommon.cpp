#include "charts/ChartCommon.h"

#include "core/Tables.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"
#include "platform/dbe/Field.h"
#include "platform/ui/MeterBar.h"
#include "platform/ui/print/WindowImagePrinter.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>

namespace charts {

QStringList DatabaseNames(dbe::Database& db) {
  QStringList names;
  auto t = db.table(tables::kDatabase);
  t->setReadOnly(true);
  t->open();
  for (t->first(); !t->eof(); t->next()) names << QString::fromStdString(t->fieldByName("DB").asString());
  return names;
}

std::unique_ptr<dbe::Cursor> OpenContacts(dbe::Database& db, const QString& dbName, const RowTest& test) {
  auto c = db.table(tables::kContact);
  c->setReadOnly(true);
  c->open();
  c->setReadAhead(500);
  if (dbName.isEmpty()) {
    c->setIndexName("");
  } else {
    // The first secondary index leads with DB.
    c->setIndexName("LastFirst");
    const dbe::Value key(dbName.toStdString());
    c->setRange({key}, {key});
  }
  if (test) {
    c->setRecordFilter(test);
    c->setFiltered(true);
  }
  return c;
}

RecnoSet ContactKeys(dbe::Database& db, const QString& dbName, const RowTest& test) {
  RecnoSet keys;
  auto c = OpenContacts(db, dbName, test);
  const dbe::Field& recno = c->fieldByName("Recno");
  for (c->first(); !c->eof(); c->next()) keys.insert(recno.asString());
  return keys;
}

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
  grid->setRowStretch(row + 1, 1);
  return r;
}

void ColorMeters(const std::vector<MeterBar*>& bars, const QColor& used, const QColor& shadow) {
  for (MeterBar* b : bars) b->setColors(used, shadow, shadow);
}

void ShowFilterName(QFrame* back, QLabel* panel, const QString& name) {
  const bool active = !name.isEmpty() && name != QLatin1String(kNoFilter);
  panel->setText(active ? name : QString::fromLatin1(kNoFilter));
  QPalette p = back->palette();
  p.setColor(QPalette::Window, active ? QColor(Qt::yellow) : back->palette().color(QPalette::Button));
  back->setAutoFillBackground(true);
  back->setPalette(p);
}

bool PrintWindow(QWidget* window, const std::function<void(bool white)>& whiten) {
  return ui::print::printWindowImage(window, whiten);
}

void WhitenWidgets(const std::vector<QWidget*>& widgets, bool white) {
  for (QWidget* w : widgets) {
    if (!white) {
      w->setPalette(QApplication::palette(w));
      w->setAutoFillBackground(false);
      continue;
    }
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Button, Qt::white);
    w->setAutoFillBackground(true);
    w->setPalette(p);
  }
}

void WhitenMeters(const std::vector<MeterBar*>& meters) {
  for (MeterBar* m : meters) m->setShadowColor(Qt::white);
}

}  // namespace charts
