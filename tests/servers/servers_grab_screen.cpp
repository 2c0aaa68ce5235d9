// Saves a picture of the X display (DISPLAY) as a PNG, for the server window's screen check and
// the README screenshot:
//     servers_grab_screen FILE [X Y WIDTH HEIGHT]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 && args.size() != 6) {
        QTextStream(stderr) << "usage: servers_grab_screen FILE [X Y WIDTH HEIGHT]" << Qt::endl;
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap shot = args.size() == 6 ? screen->grabWindow(0, args[2].toInt(), args[3].toInt(),
                                                               args[4].toInt(), args[5].toInt())
                                          : screen->grabWindow(0);
    if (shot.isNull() || !shot.save(args[1], "PNG")) {
        QTextStream(stderr) << "servers_grab_screen: cannot save " << args[1] << Qt::endl;
        return 1;
    }
    return 0;
}
