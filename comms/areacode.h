#pragma once
// The two fixed reference windows: North American area codes (found as the
// user types a code) and internet domain suffixes. Each shows its lines in a
// tab-stop list box and keeps its placement.
#include <QDialog>
#include <QStringList>

class QCloseEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QStatusBar;
class TTabListBox;
class TWinPlace;

// What both windows share: headings over the list, the list, a status bar
// with the Close button, and the placement store.
class TRefListForm : public QDialog {
  Q_OBJECT

 public:
  TRefListForm(const QString& caption, const QStringList& headings, const QList<int>& headingStops, int tabWidth,
               const QString& placeId, QWidget* parent);
  ~TRefListForm() override;

  TTabListBox* list = nullptr;
  QStatusBar* statusBar = nullptr;
  QPushButton* btOK = nullptr;
  TWinPlace* WinPlace1 = nullptr;

 protected:
  virtual QStringList lines() const = 0;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void FormClose();
  bool saved_ = false;
};

class TfrmAreaCode : public TRefListForm {
  Q_OBJECT

 public:
  explicit TfrmAreaCode(QWidget* parent = nullptr);

  TTabListBox* lb = nullptr;
  QLineEdit* Edit1 = nullptr;

  void Edit1Change(const QString& text);

 protected:
  QStringList lines() const override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class TfrmInternet : public TRefListForm {
  Q_OBJECT

 public:
  explicit TfrmInternet(QWidget* parent = nullptr);

  TTabListBox* Box = nullptr;

 protected:
  QStringList lines() const override;
};

namespace reflists {
// The area-code lines and the suffix lines, in order.
QStringList areaCodeLines();
QStringList suffixLines();
// The row the area-code search selects for `typed`: the first line that
// begins with it (without regard to case), searching from the second line to
// the end and then the first; -1 when none does.
int findLineStarting(const QStringList& lines, const QString& typed);
}  // namespace reflists
