#pragma once
// The printout of a contact's notes, opened by the note window's Print: all
// notes, the notes of a range of dates, or in single-note mode the one note.
#include <QDate>
#include <QDialog>
#include <QFont>

#include <memory>

class QLabel;
class QLineEdit;
namespace ui {
class DateEntry;
}
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

namespace dbe {
class Cursor;
}
namespace ui::print {
class PageRecorder;
struct PrintChoice;
}  // namespace ui::print

// ---- rules ----
struct NotePrintOptions {
  bool singleNote = false;   // only the cursor's current note
  bool all = true;           // every note, else those dated from..to
  QDate from, to;
  // Memo lines wrap as the note window's memo wraps them: its font and width
  // in screen pixels; a width of 0 wraps at the report's text column.
  QFont memoFont;
  qreal memoWidth = 0;
  QDate today;               // for the footers
};

// Records the note report of `notes` (the note window's cursor over one
// contact's notes) for the contact `name`; the cursor returns to its row.
void PrintNoteReport(ui::print::PageRecorder& pages, dbe::Cursor& notes, const QString& name,
                     const NotePrintOptions& options);

// A date typed in the short date format; throws std::runtime_error
// ("'x' is not a valid date") for any other text.
QDate NotePrintDate(const QString& text);

class TfrmNotePrint : public QDialog {
  Q_OBJECT
 public:
  TfrmNotePrint(dbe::Cursor& notes, QWidget* parent = nullptr);
  ~TfrmNotePrint() override;

  // Inputs.
  QDate noteDate;
  bool singleNote = false;
  QString contactName;        // "First Last of Company"
  QString firstName, lastName;
  QFont memoFont;
  int memoWidth = 0;

  QLabel* lblSingle;
  QWidget *pnlSingle, *pnlRange;
  QRadioButton *rbAll, *rbRange;
  ui::DateEntry *edStart, *edEnd;
  QLabel *lblStart, *lblEnd;
  QToolButton *btStart, *btEnd;
  QPushButton *btOK, *btSetup, *btCancel;

  void btOKClick();
  void btSetupClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void enableRange();
  void pickDate(QLineEdit* edit);
  void keepOrder(QLineEdit* changed);
  dbe::Cursor& notes_;
  std::unique_ptr<ui::print::PrintChoice> choice_;
};
