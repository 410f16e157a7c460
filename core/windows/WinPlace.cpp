#include "core/windows/WinPlace.h"

#include "core/Utility.h"
#include "platform/sys/UserStore.h"
#include "platform/sys/WinIniFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
constexpr int kRestoreToMaximized = 2;  // flag: a minimised window comes back maximised

constexpr int kPlacementNumbers = 10;

bool isMinimizeCommand(int showCmd) {
  // show-minimised, minimise, show-minimised-without-activation, force-minimise
  return showCmd == kShowMinimized || showCmd == 6 || showCmd == 7 || showCmd == 11;
}

// Keeps a restored window reachable: a rectangle that lies on no screen any
// more (a monitor was removed) is moved to the primary screen's work area.
QRect onSomeScreen(const QRect& rect) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().intersects(rect)) return rect;
  }
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return rect;
  QRect moved = rect;
  moved.moveTopLeft(primary->availableGeometry().topLeft());
  return moved;
}

}  // namespace

TWinPlace::TWinPlace(QWidget* owner)
    : QObject(owner),
      IniFileName(QStringLiteral("Software\\Ombrex Corporation\\")),
      Section(QFileInfo(QCoreApplication::applicationFilePath()).fileName()),
      Identifier(owner ? owner->objectName() : QString()),
      Delimiter(QStringLiteral(" ")),
      owner_(owner) {
  setObjectName(QStringLiteral("WinPlace1"));
}

QString TWinPlace::placementKey() const { return IniFileName + QLatin1Char('\\') + Section; }

int TWinPlace::NextPlacementNumber(QString& text, int def) const {
  const int at = Delimiter.isEmpty() ? -1 : text.indexOf(Delimiter);
  QString part;
  if (at < 0) {
    part = text;
  } else {
    part = text.left(at);
    text.remove(0, at + Delimiter.size());
  }
  int value = 0;
  return sys::WinIniFile::parseInteger(part, &value) ? value : def;
}

QString TWinPlace::AppendPlacementNumber(const QString& text, int n) const {
  return text + QString::number(n) + Delimiter;
}

void TWinPlace::SavePlacement() {
  if (!owner_) return;  // no window to read a placement from

  const Qt::WindowStates state = owner_->windowState();
  QRect normal = owner_->normalGeometry();
  if (!normal.isValid()) normal = owner_->geometry();

  int flags = 0;
  int showCmd = kShowNormal;
  if (state & Qt::WindowMinimized) {
    showCmd = kShowMinimized;
    if (state & Qt::WindowMaximized) flags = kRestoreToMaximized;
  } else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
    showCmd = kShowMaximized;
  }

  QString text;
  for (int n : {flags, showCmd, -1, -1, -1, -1, normal.left(), normal.top(), normal.left() + normal.width(),
                normal.top() + normal.height()}) {
    text = AppendPlacementNumber(text, n);
  }
  sys::UserStore().writeString(placementKey(), Identifier, text);
}

void TWinPlace::RestorePlacement() {
  if (!owner_) return;
  const QString stored = sys::UserStore().readString(placementKey(), Identifier);

  // All ten numbers must be there and be numbers: a short or damaged value
  // would otherwise turn into a window of made-up size.
  if (!Delimiter.isEmpty()) {
    const QStringList parts = stored.split(Delimiter);
    if (parts.size() < kPlacementNumbers) return;
    for (int i = 0; i < kPlacementNumbers; ++i) {
      int unused = 0;
      if (!sys::WinIniFile::parseInteger(parts.at(i), &unused)) return;
    }
  }

  QString text = stored;
  const int flags = NextPlacementNumber(text, 0);
  const int showCmd = NextPlacementNumber(text, kShowNormal);
  int coords[8];
  for (int& c : coords) c = NextPlacementNumber(text, 0);
  const int left = coords[4], top = coords[5], right = coords[6], bottom = coords[7];
  if (!(left < right) || !(top < bottom)) return;

  Qt::WindowStates state = Qt::WindowNoState;
  if (isMinimizeCommand(showCmd)) {
    state = Qt::WindowMinimized;
    if (flags & kRestoreToMaximized) state |= Qt::WindowMaximized;
  } else if (showCmd == kShowMaximized) {
    state = Qt::WindowMaximized;
  }

  // The normal geometry is set first, so a window that opens maximised goes
  // back to it when the user restores it.
  if (owner_->windowState() != Qt::WindowNoState) owner_->setWindowState(Qt::WindowNoState);
  owner_->setGeometry(onSomeScreen(QRect(left, top, right - left, bottom - top)));
  if (state != Qt::WindowNoState) owner_->setWindowState(state);
}

void TWinPlace::centreWhenNotInSettingsFile() {
  if (!owner_) return;
  const sys::WinIniFile ini(utility::SettingsFilePath());
  if (!ini.readString(Section, Identifier).isEmpty()) return;
  const QScreen* screen = owner_->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = owner_->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  owner_->move(frame.topLeft());
}
