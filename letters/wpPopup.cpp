/*
 * Builds the quick list as a tool window kept on top: the merge field captions in table order, and
 * buttons that each call one action of its TfrmWPmain. Inserting is enabled only while a row is
 * current and the list is enabled. formTabShown enables the form's controls only on the Form tab
 * and leaves View form always enabled. placeOnScreen sizes the window before placing it, since the
 * placement reads the frame's width.
 */
#include "letters/wpPopup.h"

#include "letters/Mmfields.h"
#include "letters/wpMain.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TfrmWPPopup::TfrmWPPopup(TfrmWPmain& editor, bool testMerge, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      editor_(editor) {
  setObjectName(QStringLiteral("frmWPPopup"));
  setWindowTitle(QStringLiteral("Quick list"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  fieldList = new QListWidget(this);
  fieldList->setObjectName(QStringLiteral("fieldList"));
  // Fields are numbered from 1 but rows from 0, so btMakeInsertClick passes row + 1; the first row
  // inserts field 1.
  for (int i = 1; i <= mmfields::MergeFieldCount(); ++i) fieldList->addItem(mmfields::MergeFieldCaption(i));
  layout->addWidget(fieldList, 1);
  const auto button = [this](const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    // A focused button does not become the dialog's default, so Enter does not press it.
    b->setAutoDefault(false);
    return b;
  };
  btMakeInsert = button("&Insert Field", "btMakeInsert");
  MergeAll = button(testMerge ? "Test Merge" : "&Merge", "MergeAll");
  InsPrior = button("<", "InsPrior");
  InsNext = button(">", "InsNext");
  btViewForm = button("&View form", "btViewForm");
  btPageBreak = button("&Page Break", "btPageBreak");
  layout->addWidget(btMakeInsert);
  layout->addWidget(MergeAll);
  auto* moves = new QHBoxLayout;
  moves->addWidget(InsPrior);
  moves->addWidget(InsNext);
  layout->addLayout(moves);
  layout->addWidget(btViewForm);
  layout->addWidget(btPageBreak);

  // View form starts disabled because the Form tab shows first, and Insert Field starts disabled
  // until a row becomes current.
  MergeAll->setEnabled(true);
  btViewForm->setEnabled(false);
  btMakeInsert->setEnabled(false);

  connect(btMakeInsert, &QPushButton::clicked, this, &TfrmWPPopup::btMakeInsertClick);
  connect(fieldList, &QListWidget::itemDoubleClicked, this, &TfrmWPPopup::btMakeInsertClick);
  // A field chosen on the form can be inserted.
  connect(fieldList, &QListWidget::currentRowChanged, this,
          [this](int row) { btMakeInsert->setEnabled(row >= 0 && fieldList->isEnabled()); });
  connect(MergeAll, &QPushButton::clicked, this, [this] { editor_.mergeAll(); });
  connect(InsPrior, &QPushButton::clicked, this, [this] { editor_.moveToInsertPoint(false); });
  connect(InsNext, &QPushButton::clicked, this, [this] { editor_.moveToInsertPoint(true); });
  connect(btViewForm, &QPushButton::clicked, this, [this] { editor_.viewForm(); });
  connect(btPageBreak, &QPushButton::clicked, this, [this] { editor_.insertPageBreak(); });
}

void TfrmWPPopup::btMakeInsertClick() {
  const int row = fieldList->currentRow();
  // A current row whose item is no longer selected inserts nothing; a double-click goes through
  // the same check.
  if (row < 0 || !fieldList->currentItem() || !fieldList->currentItem()->isSelected()) return;
  editor_.insertField(row + 1);
}

void TfrmWPPopup::formTabShown(bool form) {
  for (QWidget* w : std::initializer_list<QWidget*>{fieldList, btMakeInsert, MergeAll, InsPrior, InsNext,
                                                    btPageBreak})
    w->setEnabled(form);
  btViewForm->setEnabled(true);
}

void TfrmWPPopup::placeOnScreen() {
  adjustSize();
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  // frameGeometry includes the title bar, so the frame's right edge ends 10 pixels from the
  // screen's last column.
  move(area.right() - 10 - frameGeometry().width(), area.top() + 40);
}

// Escape and close requests do nothing here.
void TfrmWPPopup::reject() {}
