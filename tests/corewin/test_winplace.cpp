/*
 * Checks that a window placement store writes a window's show state and normal rectangle as one
 * text of space-terminated numbers, under a user-store key built from the settings file path, and
 * restores it on a new window. storedValue and store read and write that same key directly, so
 * tests can inspect or plant values. Each test saves or plants a value first, then shows a fresh
 * window before calling RestorePlacement.
 */
#include "core/windows/WinPlace.h"

#include "TestEnv.h"
#include "core/Utility.h"
#include "platform/sys/UserStore.h"
#include "platform/sys/WinIniFile.h"

#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window carrying the store as the program's windows do: keyed on the
// settings file's full path.
struct PlacedWindow : QWidget {
  TWinPlace* WinPlace1;
  PlacedWindow() {
    setObjectName(QStringLiteral("frmTest"));
    WinPlace1 = new TWinPlace(this);
    // The store key is this path plus "\\frmTest" (see storedValue), so every window built here
    // shares one stored value.
    WinPlace1->IniFileName = utility::SettingsFilePath();
    WinPlace1->Section = QStringLiteral("frmTest");
    WinPlace1->Identifier = QStringLiteral("frmTest");
  }
};

QString storedValue() {
  return sys::UserStore().readString(utility::SettingsFilePath() + QStringLiteral("\\frmTest"),
                                     QStringLiteral("frmTest"));
}

void store(const QString& value) {
  sys::UserStore().writeString(utility::SettingsFilePath() + QStringLiteral("\\frmTest"), QStringLiteral("frmTest"),
                               value);
}

}  // namespace

TEST(WinPlace, WindowMovedAndClosedReopensAtSamePlaceAndSize) {
  {
    PlacedWindow w;
    w.show();
    w.setGeometry(100, 120, 300, 200);
    w.WinPlace1->SavePlacement();
  }
  // The last four numbers are left, top, right and bottom: 100+300=400 and 120+200=320. The second
  // number is 1 when the window has no state.
  EXPECT_EQ(storedValue(), QStringLiteral("0 1 -1 -1 -1 -1 100 120 400 320 "));
  // The settings file's folders became nested keys, the file name a key below them.
  sys::UserStore user;
  EXPECT_TRUE(user.subKeyNames(QFileInfo(utility::SettingsFilePath()).path()).contains(QStringLiteral("obwin97.ini")));

  PlacedWindow again;
  again.show();
  again.WinPlace1->RestorePlacement();
  EXPECT_EQ(again.geometry(), QRect(100, 120, 300, 200));
  EXPECT_EQ(again.windowState(), Qt::WindowNoState);
}

TEST(WinPlace, ShowStateIsKeptWithTheNormalPlace) {
  struct Row {
    Qt::WindowState state;
    const char* stored;
  };
  // Only the second number changes with the state (3 maximized, 2 minimized). The rectangle stays
  // the normal one: 60+400=460 and 70+300=370.
  const Row rows[] = {
      {Qt::WindowMaximized, "0 3 -1 -1 -1 -1 60 70 460 370 "},
      {Qt::WindowMinimized, "0 2 -1 -1 -1 -1 60 70 460 370 "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    {
      PlacedWindow w;
      w.show();
      w.setGeometry(60, 70, 400, 300);
      w.setWindowState(row.state);
      w.WinPlace1->SavePlacement();
    }
    EXPECT_EQ(storedValue(), QString::fromLatin1(row.stored));
    PlacedWindow again;
    again.show();
    again.WinPlace1->RestorePlacement();
    EXPECT_EQ(again.windowState(), row.state);
    // normalGeometry is compared, not geometry, because a maximized or minimized window's frame
    // differs from its saved normal place.
    EXPECT_EQ(again.normalGeometry(), QRect(60, 70, 400, 300));
  }
}

TEST(WinPlace, MissingOrDamagedValueChangesNothing) {
  // Each of these values must be rejected whole, leaving the geometry set before restore
  // untouched.
  const char* values[] = {
      "",
      "0 1 -1 -1 ",                             // four numbers
      "0 1 -1 -1 -1 -1 10 20 300",              // nine numbers
      "0 1 -1 -1 -1 -1 10 20 x 200 ",           // not a number
      "0 1 -1 -1 -1 -1 300 20 10 200 ",         // left not before right
      "0 1 -1 -1 -1 -1 10 200 300 20 ",         // top not above bottom
  };
  for (const char* value : values) {
    SCOPED_TRACE(value);
    store(QString::fromLatin1(value));
    PlacedWindow w;
    w.setGeometry(50, 60, 200, 150);
    w.show();
    w.WinPlace1->RestorePlacement();
    EXPECT_EQ(w.geometry(), QRect(50, 60, 200, 150));
    EXPECT_EQ(w.windowState(), Qt::WindowNoState);
  }
}

TEST(WinPlace, PlaceOffEveryScreenIsBroughtBack) {
  store(QStringLiteral("0 1 -1 -1 -1 -1 5000 5000 5300 5200 "));
  PlacedWindow w;
  w.show();
  w.WinPlace1->RestorePlacement();
  // The saved 300x200 size is kept, while the position is moved inside the 1024x768 area the test
  // expects the screen to cover.
  EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(w.geometry())) << w.geometry().x() << "," << w.geometry().y();
  EXPECT_EQ(w.size(), QSize(300, 200));
}

TEST(WinPlace, NextPlacementNumberTakesOneNumber) {
  struct Row {
    const char* text;
    int expected;
    const char* rest;
  };
  const Row rows[] = {
      {"12 34 ", 12, "34 "},
      {"-5 ", -5, ""},
      {"7", 7, "7"},       // no delimiter: whole text, left as it is
      {"x 5 ", 99, "5 "},  // not a number: the default
      {"", 99, ""},
  };
  PlacedWindow w;
  // A failed parse still consumes its token ("x 5 " leaves "5 "), but text with no delimiter is
  // left whole.
  for (const Row& row : rows) {
    QString text = QString::fromLatin1(row.text);
    EXPECT_EQ(w.WinPlace1->NextPlacementNumber(text, 99), row.expected) << row.text;
    EXPECT_EQ(text, QString::fromLatin1(row.rest)) << row.text;
  }
  EXPECT_EQ(w.WinPlace1->AppendPlacementNumber(QStringLiteral("1 "), -1), QStringLiteral("1 -1 "));
}

TEST(WinPlace, StartsCentredOnlyWithoutSettingsFileEntry) {
  PlacedWindow w;
  w.setGeometry(0, 0, 200, 100);
  w.WinPlace1->centreWhenNotInSettingsFile();
  // The window is centred on a 1024x768 screen: (1024-200)/2 = 412 and (768-100)/2 = 334.
  EXPECT_EQ(w.geometry(), QRect(412, 334, 200, 100));

  // The entry is written through the settings file itself, not the user store, and that is what
  // makes the next call leave the window where it is.
  sys::WinIniFile(utility::SettingsFilePath()).writeString(QStringLiteral("frmTest"), QStringLiteral("frmTest"),
                                                           QStringLiteral("1"));
  w.setGeometry(0, 0, 200, 100);
  w.WinPlace1->centreWhenNotInSettingsFile();
  EXPECT_EQ(w.geometry(), QRect(0, 0, 200, 100));
}
