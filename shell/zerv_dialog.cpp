#include "shell/zerv_dialog.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QRegion>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "ui/uifont.h"

namespace {

constexpr QSize kClientSize(408, 49);
constexpr QRect kLabelGeometry(0, 0, 406, 48);
constexpr int kLeft = 20;
// The top edge lies this far above the bottom of the virtual desktop (task bar not taken off).
constexpr int kDistanceFromBottom = 140;
constexpr int kCharacterHeightPx = 40;
constexpr QColor kTextColour(0, 128, 0);
// How far a fallback font may be narrowed to keep the text whole.
constexpr int kMinimumStretch = 50;

// Tahoma when installed; otherwise font matching substitutes the system's sans font. The text
// is drawn without anti-aliasing, so every pixel is either the text's green or not drawn at all:
// the window's shape (below) then holds exactly the green pixels, also without a compositor.
// A fallback font wider than Tahoma is narrowed to fit the label instead of being cut off.
QFont AlertFont() {
    QFont font = InterfaceFont(kCharacterHeightPx);
    font.setStyleHint(QFont::SansSerif);
    font.setItalic(false);
    font.setStyleStrategy(QFont::NoAntialias);
    return FittedFont(font, TForm2::AlertText(), kLabelGeometry.width(), kMinimumStretch);
}

// The pixels that `widget` paints, in its parent's coordinates: its rendering with no background
// and every untouched pixel left transparent.
QRegion PaintedPixels(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QBitmap shape = QBitmap::fromImage(image.createAlphaMask());
    return QRegion(shape).translated(widget->pos());
}

}  // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      Label1(new QLabel(AlertText(), this)),
      Timer1(new QTimer(this)) {
    setObjectName(QStringLiteral("TForm2"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    FormCreate();
}

QString TForm2::AlertText() {
    return tr("A new Server is online!");
}

void TForm2::FormCreate() {
    // Showing the popup must not take the keyboard from the game or any other application.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Where a compositor blends windows, everything but the text is see-through; the shape
    // below does the same (and passes clicks through) where none runs.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kClientSize);

    Label1->setGeometry(kLabelGeometry);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setFont(AlertFont());
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, kTextColour);
    Label1->setPalette(palette);
    Label1->installEventFilter(this);
    setMask(PaintedPixels(Label1));

    Timer1->setInterval(kHideDelayMs);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(kLeft, screen->virtualGeometry().height() - kDistanceFromBottom);
    }
}

void TForm2::FormShow() {
    if (!Timer1->isActive()) {
        Timer1->start();
    }
}

void TForm2::Timer1Timer() {
    hide();
    Timer1->stop();
}

void TForm2::Label1Click() {
    hide();
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (e.g. a desktop switch), not from the
    // program showing the popup.
    if (!event->spontaneous()) {
        FormShow();
    }
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            Label1->rect().contains(mouse->position().toPoint())) {
            Label1Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
