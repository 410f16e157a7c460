/*
 * Opens the chart chooser and the three charts from the main window, running each chart modally
 * with handover callbacks bound to the main window. Every chart runs inside aroundBookmark. That
 * helper first posts any pending contact edit and afterwards returns the main contact cursor to
 * its bookmarked row. The chooser only records which chart was picked, and it is destroyed before
 * that chart opens.
 */
#include "charts/Charts.h"

#include "charts/Cntgraph.h"
#include "charts/Evgraph.h"
#include "charts/catgraph.h"
#include "core/Filterrec.h"
#include "core/ContactScreen.h"
#include "core/MainUtil.h"
#include "core/ScreenFonts.h"
#include "core/Utility.h"
#include "core/Common.h"
#include "core/Globals.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Database.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <exception>

namespace {

constexpr int kHelpContext = 5190;

// Runs a chart; the main window's contact cursor then returns to the row it
// stood on (an error there is ignored).
template <class Run>
void aroundBookmark(ContactScreen& main, Run run) {
  // Nothing runs when the main window has no open contact cursor or its pending edit cannot be
  // posted.
  dbe::Cursor* contacts = main.tblContact.get();
  if (!contacts || !contacts->isOpen()) return;
  if (!mainutil::PostPendingEdit(*contacts)) return;
  // The mark is taken after posting, so it refers to the saved row.
  const dbe::Bookmark mark = contacts->bookmark();
  run();
  // An invalid mark leaves the cursor wherever the chart left it.
  if (!mark.valid()) return;
  try {
    contacts->gotoBookmark(mark);
  } catch (const std::exception&) {
    // The row is gone: the cursor stays where it is.
  }
}

}  // namespace

TfrmChart::TfrmChart(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmChart"));
  setWindowTitle(QStringLiteral("Charts"));
  btCategory = new QPushButton(QStringLiteral("&Categories"), this);
  btDates = new QPushButton(QStringLiteral("&Dates"), this);
  btEvents = new QPushButton(QStringLiteral("&Events"), this);
  btCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btHelp = new QPushButton(QStringLiteral("&Help"), this);
  auto* layout = new QGridLayout(this);
  layout->addWidget(btCategory, 0, 0);
  layout->addWidget(btDates, 1, 0);
  layout->addWidget(btEvents, 2, 0);
  layout->addWidget(btCancel, 0, 1);
  layout->addWidget(btHelp, 1, 1);
  // Each button is paired with its Chart value. The lambda captures a copy of that value, so each
  // click records its own chart before accepting.
  const std::pair<QPushButton*, int> choices[] = {{btCategory, Categories}, {btDates, Dates}, {btEvents, Events}};
  for (const auto& [button, tag] : choices) {
    const int chart = tag;
    connect(button, &QPushButton::clicked, this, [this, chart] {
      chosenChart = chart;
      accept();
    });
  }
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btHelp, &QPushButton::clicked, this, &TfrmChart::btHelpClick);
}

void TfrmChart::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // FormShow runs on every show, so each showing starts with no chart chosen.
  FormShow();
}

void TfrmChart::FormShow() { chosenChart = None; }

void TfrmChart::btHelpClick() { utility::ShowProgramHelpTopic(kHelpContext); }

ChartHandovers MakeChartHandovers(ContactScreen& main) {
  ChartHandovers h;
  // db stays null without a contact cursor; the date chart then skips its database reads.
  if (main.tblContact) h.db = &main.tblContact->database();
  h.currentDB = globals::CurrentDB;
  h.showHint = FormShowHint(main.screenWindow());
  // Every callback captures main by reference, so the handovers must not outlive the main window;
  // the charts here use them only during exec.
  h.contactRecno = [&main] {
    return main.tblContact && main.tblContact->isOpen() ? mainutil::fieldText(*main.tblContact, "Recno") : QString();
  };
  h.contactWho = [&main] {
    if (!main.tblContact || !main.tblContact->isOpen()) return QString();
    const dbe::Cursor& c = *main.tblContact;
    return common::JoinNameParts(mainutil::fieldText(c, "FirstName"), mainutil::fieldText(c, "LastName"),
                                 mainutil::fieldText(c, "Company"));
  };
  h.moveContact = [&main](int how) {
    if (!main.tblContact || !main.tblContact->isOpen()) return;
    switch (how) {
      case 0: main.tblContact->first(); break;
      case 1: main.tblContact->prior(); break;
      case 2: main.tblContact->next(); break;
      // Any value other than 0, 1 or 2 moves to the last contact.
      default: main.tblContact->last(); break;
    }
  };
  h.contactFilter = [&main](const dbe::RowView& row) {
    // With no active filter, or no row test to apply, every row passes.
    const bool active = main.currentFilter && main.currentFilter->active && main.filterRowTest;
    return !active || main.filterRowTest(row);
  };
  h.filterText = [&main] { return main.filterCaption(); };
  // The owner argument is ignored and the result is always true, so callers treat every call as a
  // chosen filter.
  h.pickFilter = [&main](QWidget*) {
    main.SpeedButton11Click();
    return true;
  };
  h.showHelp = utility::ShowProgramHelpTopic;
  h.applyFonts = [&main](QWidget* w) { ApplyScreenFonts(w, main.screenFonts, FormShowHint(main.screenWindow())); };
  return h;
}

void ShowCategoryChart(ContactScreen& main) {
  aroundBookmark(main, [&main] {
    TfrmCatGraph w(MakeChartHandovers(main), main.screenWindow());
    // This chart always gets hints on, while the other two follow the main window's hint setting.
    ApplyScreenFonts(&w, main.screenFonts, true);
    w.exec();
  });
}

void ShowDateChart(ContactScreen& main) {
  aroundBookmark(main, [&main] {
    // The main window does not follow its contacts while the chart is open.
    mainutil::ControlsOff off(*main.tblContact);
    main.trackContactChanges = false;
    {
      const ChartHandovers h = MakeChartHandovers(main);
      TfrmCntGraph w(h, main.screenWindow());
      ApplyScreenFonts(&w, main.screenFonts, h.showHint);
      w.exec();
    }
    main.trackContactChanges = true;
  });
}

void ShowEventChart(ContactScreen& main) {
  aroundBookmark(main, [&main] {
    const ChartHandovers h = MakeChartHandovers(main);
    TfrmEventGraph w(h, main.screenWindow());
    ApplyScreenFonts(&w, main.screenFonts, h.showHint);
    w.exec();
  });
}

void ShowChartChooser(ContactScreen& main) {
  // No chooser appears when isNullContact reports true.
  if (main.isNullContact()) return;
  int chosen = TfrmChart::None;
  {
    TfrmChart chooser(main.screenWindow());
    ApplyScreenFonts(&chooser, main.screenFonts, FormShowHint(main.screenWindow()));
    if (chooser.exec() != QDialog::Accepted) return;
    chosen = chooser.chosenChart;
  }
  switch (chosen) {
    case TfrmChart::Categories: ShowCategoryChart(main); break;
    case TfrmChart::Dates: ShowDateChart(main); break;
    case TfrmChart::Events: ShowEventChart(main); break;
    default: break;
  }
}
