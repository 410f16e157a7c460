/*
 * Runs the conversation server through which a word processor merges contacts one at a time.
 * Executing the ServeDB topic stores the current contact's value for the merge field named on the
 * first line in the All item. Executing ServeMove logs the finished letter if a log template is
 * set and steps to the next contact. It then sets Go to "TRUE", or at the end to "FALSE", and
 * restores the saved filter. Each handler lets pending events run, so the window and server are
 * held as QPointers and checked again.
 */
#include "contacts/MergeServer.h"

#include "core/Filterrec.h"
#include "contacts/Main.h"
#include "core/Utility.h"
#include "letters/Mmfields.h"
#include "letters/Mmglobal.h"
#include "platform/dbe/Cursor.h"
#include "platform/ipc/Conversation.h"
#include "platform/ui/Application.h"
#include "schedule/Addevent.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

namespace mergeserver {

namespace {

QString name(const char* text) { return QString::fromLatin1(text); }

bool contactsOpen(const TfrmMain& main) { return main.tblContact && main.tblContact->isOpen(); }

// Handlers let pending events run, and the window may close meanwhile, taking
// its server along: both are checked after every pump.
using Server = QPointer<ipc::ConversationServer>;
using Window = QPointer<TfrmMain>;

void DDESERVEDBExecuteMacro(const Window& main, const Server& server, const QStringList& lines) {
  mmglobal::PumpMessages(1);
  if (!main || !server) return;
  server->setItem(name(kServeDB), name(kAll), QString());
  const dbe::Cursor* contact = contactsOpen(*main) ? main->tblContact.get() : nullptr;
  // With no lines, an empty field name is passed. With contacts closed, a null cursor is passed.
  server->setItem(name(kServeDB), name(kAll), mmfields::MergeFieldValue(contact, lines.value(0)));
  mmglobal::PumpMessages(1);
}

void DDEServeMoveExecuteMacro(const Window& main, const Server& server) {
  if (main && server && contactsOpen(*main)) {
    try {
      if (!main->mergeLogTemplate.isEmpty())
        LogCompletedLetter(main->addEventHandovers(), main->mergeLogSummary, main->mergeLogTemplate);
      // Reaching the end answers "FALSE" and puts back the filter that was active before the
      // merge.
      if (!main->tblContact->next()) {
        server->setItem(name(kServeDB), name(kGo), QStringLiteral("FALSE"));
        RestoreSavedFilter(*main);
      } else {
        server->setItem(name(kServeDB), name(kGo), QStringLiteral("TRUE"));
      }
    } catch (const std::exception& e) {
      ui::showException(e);
    }
  }
  mmglobal::PumpMessages(1);
}

}  // namespace

// A saved filter name turns that filter back on. Otherwise a named filter that is now active is
// turned off. With neither, nothing changes.
void RestoreSavedFilter(ContactScreen& main) {
  if (!main.savedFilterName.isEmpty())
    main.turnOnFilter(main.savedFilterName);
  else if (main.currentFilter && !main.currentFilter->filterName.isEmpty())
    main.turnOffFilter();
}

QString ServiceName() {
  // The executable's file name up to its first dot. For example, "tool.v2.exe" gives "tool".
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0);
}

ipc::ConversationServer* OpenMergeServer(TfrmMain& main) {
  auto* server = new ipc::ConversationServer(ServiceName(), &main);
  for (const char* item : {kAll, kGo, kForm, kForm2}) server->addItem(name(kServeDB), name(item));
  server->addTopic(name(kServeMove));
  server->addItem(name(kConvert), name(kConvertFileName));

  const Window window(&main);
  const Server self(server);
  server->onExecute(name(kServeDB), [window, self](const QStringList& lines) {
    DDESERVEDBExecuteMacro(window, self, lines);
  });
  server->onExecute(name(kServeMove), [window, self](const QStringList&) { DDEServeMoveExecuteMacro(window, self); });
  server->onPoke(name(kServeDB), name(kAll), [](const QString&) { mmglobal::PumpMessages(1); });
  // A failed start only warns. The server is still returned and kept.
  if (server->listen() == ipc::ConversationServer::Start::Failed)
    utility::ShowWarningBox(QStringLiteral("The merge server is not started, so word processors cannot merge "
                                           "contacts from this program: %1")
                                .arg(server->errorString()),
                            &main);
  return server;
}

void SetMergeItem(const char* topic, const char* item, const QString& text) {
  // Does nothing when there is no main window or merge server.
  if (frmMain && frmMain->mergeServer) frmMain->mergeServer->setItem(name(topic), name(item), text);
}

QString MergeItem(const char* topic, const char* item) {
  return frmMain && frmMain->mergeServer ? frmMain->mergeServer->item(name(topic), name(item)) : QString();
}

}  // namespace mergeserver
