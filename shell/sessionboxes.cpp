#include "shell/sessionboxes.h"

#include <QTimer>
#include <QWidget>

#include "app/hostlistcontroller.h"
#include "app/playerhistory.h"
#include "app/session.h"
#include "shell/errorbox.h"
#include "sources/hostsources.h"
#include "sources/version.h"
#include "sources/webclient.h"

void ShowSessionBoxes(QWidget& window, Session& session) {
    QWidget* const over = &window;
    QObject::connect(&session.Web(), &WebClient::newVersionAvailable, over,
                     [] { ShowMessageBox(NewVersionMessage()); });
    QObject::connect(&session.Web(), &WebClient::updateCheckFailed, over,
                     [over](const QString& message) { ShowErrorBox(over, message); });
    // A list that was not asked for, as no list server is set, is no failure: the box says
    // where to set one, with the information icon.
    QObject::connect(&session.Sources(), &HostSources::failed, over,
                     [over](const QString& message, SourceFailure kind) {
                         if (kind == SourceFailure::NotConfigured) {
                             ShowInformationBox(over, message);
                         } else {
                             ShowErrorBox(over, message);
                         }
                     });
    QObject::connect(&session.Hosts(), &HostListController::refused, over,
                     [over](const QString& message) { ShowErrorBox(over, message); });
    // A history that cannot be kept is said once, after the pass; the scan goes on.
    QObject::connect(
        &session.History(), &PlayerHistory::failed, over, [over](const QString& message) {
            QTimer::singleShot(0, over, [over, message] { ShowErrorBox(over, message); });
        });
}
