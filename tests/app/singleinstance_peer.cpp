// A start of the program as far as the one-instance claim goes, for the tests that start
// several at the same moment: claims the instance for the folder given as the first argument and
// prints what came of it; the running one then stays for the milliseconds given as the second
// argument and prints how many times its window was asked for.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "app/singleinstance.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        return 2;
    }
    SingleInstance instance(args.at(1));
    int shown = 0;
    QObject::connect(&instance, &SingleInstance::showRequested, [&shown] { ++shown; });
    const SingleInstance::Start start = instance.Claim(true);
    std::printf("%s\n", start == SingleInstance::Start::Run ? "run" : "handed-over");
    if (!instance.Problem().isEmpty()) {
        std::printf("problem: %s\n", qPrintable(instance.Problem()));
    }
    if (start == SingleInstance::Start::Run) {
        QTimer::singleShot(args.at(2).toInt(), &app, &QCoreApplication::quit);
        QCoreApplication::exec();
        std::printf("shown %d\n", shown);
    }
    std::fflush(stdout);
    return 0;
}
