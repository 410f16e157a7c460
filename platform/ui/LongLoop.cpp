/*
 * Keeps long loops responsive with an atomic abort flag shared by every loop, an event pump
 * counted in rows, and a wait cursor held for a scope.
 */
#include "platform/ui/LongLoop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <atomic>

namespace ui {

namespace {
std::atomic<bool> g_abort{false};
bool g_pumpEveryRow = false;
}

namespace testing {
void setPumpEveryRow(bool on) { g_pumpEveryRow = on; }
bool pumpEveryRow() { return g_pumpEveryRow; }
}  // namespace testing

void processMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool abortRequested() { return g_abort.load(); }
void setAbortRequested(bool requested) { g_abort.store(requested); }
void resetAbort() { g_abort.store(false); }

bool MessagePump::step() {
  // count_ is never reset, so with every_ 10 events run on rows 10, 20, 30 and so on.
  if (++count_ % every_ == 0) processMessages();
  return !abortRequested();
}

// Only a QGuiApplication has cursors; with a core application or none, set_ stays false, so the
// destructor restores only what was set.
HourGlass::HourGlass() : set_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
  if (set_) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

HourGlass::~HourGlass() {
  if (set_) QGuiApplication::restoreOverrideCursor();
}

}  // namespace ui
