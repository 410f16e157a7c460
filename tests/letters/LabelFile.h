#pragma once
// The rows of a label data file as the tests compare them.
#include "platform/dbe/foreign/DbfFile.h"

#include <QList>
#include <QStringList>

namespace letterstest {

// Each row's fields up to the last filled one.
inline QList<QStringList> LabelFileRows(const QString& path) {
  QList<QStringList> rows;
  dbe::DbfFile file = dbe::DbfFile::open(path.toStdString());
  for (bool more = file.first(); more; more = file.next()) {
    QStringList row;
    for (int i = 0; i < file.fieldCount(); ++i) row << QString::fromStdString(std::get<std::string>(file.value(i)));
    while (!row.isEmpty() && row.last().isEmpty()) row.removeLast();
    rows << row;
  }
  return rows;
}

}  // namespace letterstest
