/*
 * Puts an exception boundary around event delivery and provides the functions that show an
 * exception's message in the standard error box.
 */
#include "platform/ui/Application.h"

#include "platform/sys/Paths.h"
#include "platform/ui/Help.h"
#include "platform/ui/MessageBox.h"

namespace ui {

// The engine configuration and the help key are set up before any window is made.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  sys::useDeliveredEngineConfig();
  HelpService::installHelpKey();
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    showException(e);
  } catch (...) {
    showUnknownException();
  }
  // An event whose handler threw is reported as not handled.
  return false;
}

void showException(const std::exception& e) {
  // SilentAbort, and any type derived from it, shows nothing.
  if (dynamic_cast<const SilentAbort*>(&e)) return;
  QString text = QString::fromUtf8(e.what()).trimmed();
  // A blank message gets a general one, so the box is never empty.
  if (text.isEmpty()) text = QStringLiteral("An error occurred.");
  messageBox(text, QString(), Icon::Error, Buttons::Ok, Sound::Hand);
}

void showUnknownException() {
  messageBox(QStringLiteral("An unknown error occurred."), QString(), Icon::Error, Buttons::Ok, Sound::Hand);
}

}  // namespace ui
