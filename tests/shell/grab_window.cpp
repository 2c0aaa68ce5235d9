// Throwaway: grabs the main window offscreen (empty, and after a pass of three servers with the
// first row selected and expanded by keyboard) into PNG files for a before/after comparison.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "shell/hostbox.h"
#include "shell/zerv_p.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/tempconfig.h"
#include "tools/emulator/serveremulator.h"

using namespace std::chrono_literals;

// Starts three emulated servers on loopback addresses, builds the main window with a fake
// resolver, runs one pass and saves two pictures of the window. The servers listen before the pass
// starts, and the host box is filled before Button5 is clicked. Widgets are found by object name,
// and the waits between steps run the event loop.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quellin"));
    const TempConfigHome home;
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    // Declared before the window, so the servers outlive it: locals are destroyed in reverse
    // order.
    std::vector<std::unique_ptr<ServerEmulator>> servers;
    for (int i = 1; i <= 3; ++i) {
        auto server = std::make_unique<ServerEmulator>();
        server->SetContent({QStringLiteral("Server %1").arg(i), QStringLiteral("DM"),
                            QStringLiteral("Canyon"), quint8(i), 8});
        server->Listen(QHostAddress(QStringLiteral("127.29.0.%1").arg(i)));
        servers.push_back(std::move(server));
    }
    TForm1Options options;
    options.arguments = QStringList{QStringLiteral("zerv")};
    options.resolver = std::make_shared<FakeResolver>();
    options.scanTimings.replyWindow = 300ms;
    options.trayAvailable = true;
    TForm1 window(std::move(options));
    window.show();
    QTest::qWait(200);
    window.grab().save(prefix + "-empty.png");
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    SetMemoLines(*memo, {"127.29.0.1", "127.29.0.2", "127.29.0.3"});
    window.findChild<QCheckBox*>(QStringLiteral("CheckBox4"))->setChecked(false);
    auto* button = window.findChild<QPushButton*>(QStringLiteral("Button5"));
    button->click();
    QTest::qWait(1500);
    auto* tree = window.findChild<QAbstractItemView*>(QStringLiteral("TreeView1"));
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Down);
    // Home makes the first row current whatever row Down left, so Right expands that one.
    QTest::keyClick(tree, Qt::Key_Home);
    QTest::keyClick(tree, Qt::Key_Right);
    QTest::qWait(200);
    window.grab().save(prefix + "-pass.png");
    return 0;
}
