/*
 * One dialog shape names the user, date and numeric fields of the current logical database:
 * TfrmFieldLabels builds ten labelled edits on the given field names through one source, with an
 * optional "Show age" box bound to the matching QAge field. TfrmUserStrings, TfrmDates and
 * TfrmNumeric only supply the field names, caption, help context and whether the boxes appear;
 * posting and cancelling come from TSettingsDialog.
 */
#include "core/windows/Setuser.h"

#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char* const kUserCaption = "User Fields for database: %1";
const char* const kDateCaption = "Date Fields for Database: %1";
const char* const kNumericCaption = "Numeric Fields for Database: %1";
const char* const kShowAge = "Show age";

constexpr int kUserHelp = 2210;
constexpr int kDateHelp = 2215;
constexpr int kNumericHelp = 2220;

// E.g. prefix "Num" and count 5 give Num1, Num2, Num3, Num4 and Num5.
QStringList numberedFields(const char* prefix, int count) {
  QStringList out;
  for (int n = 1; n <= count; ++n) out.append(QLatin1String(prefix) + QString::number(n));
  return out;
}

}  // namespace

TfrmFieldLabels::TfrmFieldLabels(QWidget* parent, int helpContext, const char* captionFormat,
                                 const QStringList& fields, bool withAges)
    : TSettingsDialog(parent, helpContext) {
  DataSource1 = newSource();
  auto* grid = new QGridLayout;
  for (int i = 0; i < 10; ++i) {
    auto* edit = new ui::data::DbEdit(this);
    edit->setObjectName(QStringLiteral("DBEdit%1").arg(i + 1));
    edit->setDataSource(DataSource1);
    // A list of fewer than ten names leaves the later edits bound to an empty field name, since
    // value gives an empty string past the end.
    edit->setDataField(fields.value(i));
    // The label shows the field name itself, e.g. "Date3:".
    auto* label = new QLabel(fields.value(i) + QLatin1Char(':'), this);
    label->setBuddy(edit);
    DBEdit[i] = edit;
    grid->addWidget(label, i, 0);
    grid->addWidget(edit, i, 1);
    // Without ages each entry stays null, so code using DBCheckBox must check for null.
    DBCheckBox[i] = nullptr;
    if (withAges) {
      auto* box = new ui::data::DbCheckBox(this);
      box->setObjectName(QStringLiteral("DBCheckBox%1").arg(i + 1));
      box->setText(QString::fromUtf8(kShowAge));
      box->setDataSource(DataSource1);
      box->setDataField(QStringLiteral("QAge%1").arg(i + 1));
      DBCheckBox[i] = box;
      grid->addWidget(box, i, 2);
    }
  }
  grid->setColumnMinimumWidth(1, 260);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttonRow());
  setDatabaseCaption(QString::fromUtf8(captionFormat));
}

TfrmUserStrings::TfrmUserStrings(QWidget* parent)
    : TfrmFieldLabels(parent, kUserHelp, kUserCaption, numberedFields("User", 10), false) {}

TfrmDates::TfrmDates(QWidget* parent)
    : TfrmFieldLabels(parent, kDateHelp, kDateCaption, numberedFields("Date", 10), true) {}

TfrmNumeric::TfrmNumeric(QWidget* parent)
    : TfrmFieldLabels(parent, kNumericHelp, kNumericCaption, numberedFields("Num", 5) + numberedFields("Money", 5),
                      false) {}
