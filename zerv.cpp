// Quellin: the program's entry. Starts the socket library, the application "Quellin" and its
// windows, runs the message loop, and cleans up in the reverse order.
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <optional>

#include "app/hostlistcontroller.h"
#include "app/session.h"
#include "app/singleinstance.h"
#include "app/socketlibrary.h"
#include "app/startupargs.h"
#include "app/terminationsignals.h"
#include "core/configpaths.h"
#include "core/displaytext.h"
#include "resources/resourcepaths.h"
#include "shell/errorbox.h"
#include "shell/zerv_p.h"
#include "sources/programversion.h"
#include "tools/commandline.h"
#include "ui/programicon.h"
#include "ui/uifont.h"

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("zerv", text);
}

QString HelpText() {
    return Tr(
        "Usage: zerv [hide] [--add-host ADDRESS]...\n"
        "Quellin Game-Scanner: finds running Airfix Dogfighter servers. It queries\n"
        "every host of its list on UDP port 19400, lists the servers that answer,\n"
        "rescans every minute from the tray and alerts when a server is seen for the\n"
        "first time.\n\n"
        "Arguments:\n"
        "  hide                Start hidden in the tray (as at logon with \"Start\n"
        "                      with windows\").\n\n"
        "Options:\n"
        "  --add-host ADDRESS  Add the IPv4 address ADDRESS to the host list unless\n"
        "                      the list holds it already (repeatable). A running\n"
        "                      Quellin takes it into its list, saved as usual.\n"
        "  -h, --help          Show this help and exit.\n"
        "  -v, --version       Show the version and exit.\n\n"
        "A second start while Quellin runs brings the running window forward. The\n"
        "settings (qulnsettings.ini), the host list (savedips.ini) and the alert sound\n"
        "(zerv.mp3) are kept in the folder Quellin of the per-user configuration folder\n"
        "(on Linux $XDG_CONFIG_HOME/Quellin, usually ~/.config/Quellin).\n\n"
        "Exit status:\n"
        "  0  the window was closed, or a running Quellin took the start over\n"
        "  1  the socket library could not be started or cleaned up\n");
}

// Answers --help and --version (exit status 0) before any window system is loaded, so they work
// without a display. Nothing for any other command line: the window starts.
std::optional<int> AnswerInformationRequest(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const auto asked = [&arguments](const char* shortName, const char* longName) {
        return arguments.contains(QLatin1String(shortName)) ||
               arguments.contains(QLatin1String(longName));
    };
    const bool help = asked("-h", "--help");
    if (!help && !asked("-v", "--version")) {
        return std::nullopt;
    }
    WriteToParentConsole();
    QTextStream out(stdout);
    if (help) {
        out << HelpText();
    } else {
        out << "zerv (Quellin) " << kProgramVersionText << '\n';
    }
    return 0;
}

// Shows a failure of the socket library; the error box needs an application object.
int ReportStartFailure(int argc, char* argv[], const EUSUError& error) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellin"));
    ShowErrorBox(nullptr, QString::fromUtf8(error.what()));
    return 1;
}

// The window that is closed, and so saved, when the display goes away.
QPointer<TForm1> windowToSave;
QtMessageHandler previousMessageHandler = nullptr;

// Qt ends the program with exit(1) when the X server goes away (the session ended, the server
// was killed), right after saying so in this warning; no event, no signal comes before. The
// window is still whole at that moment: it saves as Exit does. (Wayland's loss is not
// handled: Qt may end the program there with _exit() from inside a blocking read, where nothing
// can be saved safely; a session's end still sends SIGTERM first.)
void SaveWhenTheDisplayGoes(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (previousMessageHandler) {
        previousMessageHandler(type, context, message);
    }
    static bool closing = false;
    if (type == QtWarningMsg && !closing && windowToSave &&
        message.startsWith(QLatin1String("The X11 connection broke"))) {
        closing = true;
        // No box can be shown any more: failures go to standard error.
        windowToSave->EndForTheSystem();
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> answered = AnswerInformationRequest(argc, argv)) {
        return *answered;
    }
    // Names the desktop entry (quellin.desktop), so that a Wayland desktop gives the window that
    // entry's icon and groups it with the launcher.
    QGuiApplication::setDesktopFileName(DesktopFileName());

    std::optional<UdpSockUtil> sockets;
    try {
        sockets.emplace();
    } catch (const EUSUError& error) {
        return ReportStartFailure(argc, argv, error);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quellin"));
    QApplication::setWindowIcon(ProgramIcon());
    // Dialogs and boxes read in the window's typeface.
    QApplication::setFont(InterfaceFont(11));
    // The program ends when its main window closes, not when the last window hides: the window
    // hides into the tray, and the popup comes and goes.
    QApplication::setQuitOnLastWindowClosed(false);

    // A session manager's or the system's request to end (SIGTERM, SIGHUP) saves settings and host
    // list as Exit does, without a box that would wait for an answer.
    TerminationSignals termination;

    int result = 0;
    // A second start hands over to the running Quellin, which keeps the one host list. Whatever
    // stands in the way of that (the lock file, the socket) is said once; the program runs.
    SingleInstance instance(ConfigFolder());
    const bool showWindow = ShowMainFormAtStart(QApplication::arguments(), true);
    // Hosts given with --add-host go to the one host list: a running Quellin's, by hand-over.
    const HostsToAdd hostsToAdd = HostsToAddAtStart(QApplication::arguments());
    for (const QString& rejected : hostsToAdd.rejected) {
        QTextStream(stderr) << "zerv: --add-host takes an IPv4 address such as 192.0.2.1, not \""
                            << EscapeControlCharacters(rejected) << "\"" << Qt::endl;
    }
    const QList<QByteArray> addHostRequests =
        AddHostRequests(hostsToAdd.addresses, SingleInstance::kMaxPayloadBytes);
    if (instance.Claim(showWindow, addHostRequests.value(0)) == SingleInstance::Start::HandedOver) {
        for (qsizetype i = 1; i < addHostRequests.size(); ++i) {
            if (!instance.HandOver(false, addHostRequests.at(i))) {
                QTextStream(stderr) << "zerv: the running Quellin did not take these hosts: "
                                    << AddedHosts(addHostRequests.at(i)).join(u' ') << Qt::endl;
            }
        }
    } else {
        TForm1Options options;
        options.arguments = QApplication::arguments();
        TForm1 form(std::move(options));
        QObject::connect(&instance, &SingleInstance::showRequested, &form,
                         &TForm1::CoolTrayIcon1DblClick);
        // The system's end saves without asking anybody and ends at once; a second request
        // finds it ending already.
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &form,
                         [&form] { form.EndForTheSystem(); });
        windowToSave = &form;
        previousMessageHandler = qInstallMessageHandler(SaveWhenTheDisplayGoes);
        // Hosts handed over while the saved list is being read (a box may wait meanwhile) are
        // added after it, with the start's own.
        HostListController& hosts = form.TheSession().Hosts();
        QStringList handedOver;
        const QMetaObject::Connection early = QObject::connect(
            &instance, &SingleInstance::payloadReceived,
            [&handedOver](const QByteArray& request) { handedOver += AddedHosts(request); });
        form.FormCreate();
        QObject::disconnect(early);
        hosts.AppendNew(hostsToAdd.addresses + handedOver);
        QObject::connect(
            &instance, &SingleInstance::payloadReceived, &hosts,
            [&hosts](const QByteArray& request) { hosts.AppendNew(AddedHosts(request)); });
        form.ShowAtStart();
        if (!instance.Problem().isEmpty()) {
            QTimer::singleShot(0, &form,
                               [&form, &instance] { ShowErrorBox(&form, instance.Problem()); });
        }
        result = QApplication::exec();
        qInstallMessageHandler(previousMessageHandler);
    }
    try {
        sockets->Cleanup();
    } catch (const EUSUError& error) {
        ShowErrorBox(nullptr, QString::fromUtf8(error.what()));
        result = 1;
    }
    return result;
}
