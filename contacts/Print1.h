#pragma once
// The contact profile printout: the options window ("Print Contact"), the
// status window that runs the report once ("Print status"), and the report
// itself, recorded page by page for the preview or written to an RTF file.
#include <QDate>
#include "platform/ui/print/ReportStatus.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;
class TfrmMain;

namespace dbe {
class Cursor;
}
namespace ui::print {
class PageRecorder;
class ReportCanvas;
}  // namespace ui::print

// ---- rules ----

// The [Print1] section of the settings file.
struct ProfileOptions {
  bool doBio = true, doCat = true, doPho = true, doUser = true, doDate = true, doNum = true, doSumm = true,
       doHist = true, doEvent = true, doNote = true, doDesc = true, doDetail = true, doRTF = false;
  QString RTFname;   // read only

  bool anySection() const;   // one of the eleven sections (not detail, not RTF)
  static ProfileOptions read(const QString& settingsFile);
  void write(const QString& settingsFile) const;   // the thirteen booleans
};

// What a profile reads: the contacts (their current row, or every row from
// the first with printAll), the logical database's DATABASE.DB row (category
// names and field labels) and the SETTINGS.DB row (address labels).
struct ProfileSources {
  dbe::Cursor* contacts = nullptr;
  dbe::Cursor* database = nullptr;
  dbe::Cursor* settings = nullptr;
};

struct ProfileRun {
  bool printAll = false;
  bool rtf = false;             // no footers (the pages become an RTF file)
  QDate today;
  // Asked before each contact and each section; false aborts the report.
  std::function<bool(int page)> keepGoing;
};

// Records the profile on `pages`; false when aborted. With printAll the
// contacts cursor is left on its last row; the caller returns to its contact.
bool PrintProfile(ui::print::PageRecorder& pages, const ProfileSources& sources, const ProfileOptions& options,
                  const ProfileRun& run);
// The same on any canvas (a PDF writer's, for comparisons).
bool PrintProfile(ui::print::ReportCanvas& canvas, const ProfileSources& sources, const ProfileOptions& options,
                  const ProfileRun& run);

// ---- windows ----

class TfrmPrint1Stat : public ui::print::ReportStatusDialog {
  Q_OBJECT
 public:
  explicit TfrmPrint1Stat(QWidget* parent = nullptr);
  ~TfrmPrint1Stat() override;

  // Inputs.
  bool printAll = false;
  ProfileOptions options;
  QString rtfFileName;
  ProfileSources sources;
  // The recorded report (the preview's pages); set by the creator.
  ui::print::PageRecorder* report = nullptr;

 protected:
  bool runBody(QString& closingText) override;
};

class TfrmPrint1 : public QDialog {
  Q_OBJECT
 public:
  TfrmPrint1(const ProfileSources& sources, QWidget* parent = nullptr);
  ~TfrmPrint1() override;

  QCheckBox *cbBio, *cbCategory, *cbPhone, *cbUser, *cbDates, *cbNumeric, *cbSummary, *cbHistory, *cbScheduled,
      *cbNotes, *cbDescription, *cbDetail, *cbRTF, *cbALL;
  QPushButton *btOK, *btPrintSetup, *btHelp, *btCancel;
  // The filter's name when a contact filter is active (the all-contacts box
  // then reads "Print filtered contacts? (%s)").
  QString filterName;

  void btOKClick();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  QList<QCheckBox*> boxes() const;   // the thirteen stored boxes, in the section's order
  ProfileSources sources_;
  ProfileOptions remembered_;
};

// Activities > Print profile report and the Print button: the options window
// for the main window's contact, which the main window stands on afterwards.
void PrintProfileAction(TfrmMain& main);
