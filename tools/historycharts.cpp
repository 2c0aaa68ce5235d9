/*
 * Draws a chart with QPainter into an SVG or PNG file and gives the outcome as text, empty on
 * success. Each of the two public writers wraps its paint function and data in a callback and
 * hands it to WritePicture, which picks the canvas by the file's extension, paints, and then
 * commits the file. The callbacks capture by reference, which holds because WritePicture calls
 * them before it returns.
 */
#include "tools/historycharts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <functional>

#include "pictures/historypictures.h"

#if QUELLIN_HAVE_QT_SVG
#include <QSvgGenerator>
#endif

namespace {

using Paint = std::function<void(QPainter&, QSize)>;

QString Tr(const char* text) {
    return QCoreApplication::translate("HistoryCharts", text);
}

bool IsSvg(const QString& path) {
    return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

// Paints into a temporary file that replaces `path` only when complete.
QString WritePicture(const QString& path, QSize size, const QString& title, const Paint& paint) {
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Tr("Cannot create file \"%1\". %2").arg(shown, file.errorString());
    }
    if (IsSvg(path)) {
#if QUELLIN_HAVE_QT_SVG
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(title);
        QPainter painter(&svg);
        paint(painter, size);
        // The generator writes out its document when painting ends, so this has to come before the
        // commit.
        painter.end();
#else
        // The title goes into SVG files alone. Cancelling drops the temporary file opened above
        // and leaves a file already at `path` as it was.
        Q_UNUSED(title)
        file.cancelWriting();
        return Tr("Cannot create file \"%1\". %2")
            .arg(shown, Tr("This build writes PNG pictures only (it has no SVG support)."));
#endif
    } else {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter, size);
        painter.end();
        if (!image.save(&file, "PNG")) {
            file.cancelWriting();
            return Tr("Cannot create file \"%1\". %2")
                .arg(shown, Tr("The picture could not be encoded."));
        }
    }
    // commit also fails when an earlier write to the file failed, so a full disk during the SVG
    // branch, which checks nothing itself, is reported here.
    if (!file.commit()) {
        return Tr("Cannot create file \"%1\". %2").arg(shown, file.errorString());
    }
    return {};
}

}  // namespace

// WritePicture takes every name that is not .svg as PNG, so "a.jpg" would get PNG bytes; callers
// test the name here first.
bool IsChartFileName(const QString& path) {
    return IsSvg(path) || path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
}

QString WritePlayersChart(const PlayersOverTime& series, const QString& path,
                          const QString& subject) {
    return WritePicture(
        path, kPlayersPictureSize, Tr("Players online"),
        [&](QPainter& p, QSize size) { PaintPlayersOverTime(p, size, series, subject); });
}

QString WriteHourOfWeekChart(const HourOfWeekMap& map, const QString& path) {
    return WritePicture(path, kHourOfWeekPictureSize, Tr("Players by hour of the week"),
                        [&](QPainter& p, QSize size) { PaintHourOfWeek(p, size, map); });
}
