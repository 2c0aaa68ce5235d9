// The new-server popup: its window, its look, its shape and its ten-second timer.
#include "shell/zerv_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Gives null when there is no such child; the popup keeps ownership. A const popup still hands out
// a label that can be changed.
QLabel* Label1Of(const TForm2& popup) {
    return popup.findChild<QLabel*>(QStringLiteral("Label1"));
}

QTimer* Timer1Of(const TForm2& popup) {
    return popup.findChild<QTimer*>(QStringLiteral("Timer1"));
}

// The rectangles of a QRegion never overlap, so their sum counts each pixel once. The cast comes
// before the product, which is then worked out in 64 bits.
qint64 Area(const QRegion& region) {
    qint64 area = 0;
    for (const QRect& rect : region) {
        area += qint64(rect.width()) * rect.height();
    }
    return area;
}

}  // namespace

// Each test makes its own popup, so no timer state passes from one to the next. Where ten seconds
// would be too long to wait, the handlers are called directly or the interval is cut.
class TestZervDialog : public QObject {
    Q_OBJECT

private slots:
    void startsHiddenPlacedAtTheBottomLeft();
    void isAFramelessToolWindowThatNeverTakesTheKeyboard();
    void showsTheGreenTextInItsLabel();
    void shapeHoldsOnlyTheTextsPixels();
    void paintsOnlyGreenInsideItsShape();
    void showingStartsTheTimer();
    void showingAgainWhileVisibleKeepsTheRunningTimer();
    void showingAfterAClickKeepsTheRunningTimer();
    void tickHidesAndStops();
    void timerOfTenSecondsHidesThePopup();
    void clickOnTheTextHidesAndLeavesTheTimerRunning();
};

void TestZervDialog::startsHiddenPlacedAtTheBottomLeft() {
    const TForm2 popup;
    QCOMPARE(popup.objectName(), QStringLiteral("TForm2"));
    QVERIFY(popup.isHidden());
    QCOMPARE(popup.size(), QSize(408, 49));
    // The height is that of the whole virtual desktop, all screens together: at 1080 the popup's
    // top edge is at 940.
    const int desktopHeight = QGuiApplication::primaryScreen()->virtualGeometry().height();
    QCOMPARE(popup.pos(), QPoint(20, desktopHeight - 140));
    QVERIFY(!Timer1Of(popup)->isActive());
    QCOMPARE(Timer1Of(popup)->interval(), 10000);
}

void TestZervDialog::isAFramelessToolWindowThatNeverTakesTheKeyboard() {
    const TForm2 popup;
    QVERIFY(popup.isWindow());
    const Qt::WindowFlags flags = popup.windowFlags();
    // Qt::Tool is made of several bits, so the type part is masked out and compared whole;
    // testFlag suits the single-bit hints below.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(popup.testAttribute(Qt::WA_TranslucentBackground));
}

void TestZervDialog::showsTheGreenTextInItsLabel() {
    const TForm2 popup;
    const QLabel* label = Label1Of(popup);
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("A new Server is online!"));
    QCOMPARE(label->geometry(), QRect(0, 0, 406, 48));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    QCOMPARE(label->font().pixelSize(), 40);
    QCOMPARE(label->font().weight(), QFont::Normal);
    QVERIFY(!label->font().italic());
    // Whatever font stands in for Tahoma, the whole text fits the label.
    QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= 406);
}

void TestZervDialog::shapeHoldsOnlyTheTextsPixels() {
    const TForm2 popup;
    const QRegion shape = popup.mask();
    // An empty region would satisfy most of the checks below without proving anything.
    QVERIFY(!shape.isEmpty());
    QVERIFY(QRect(0, 0, 406, 48).contains(shape.boundingRect()));
    // Letters cover far less than their box.
    QVERIFY(Area(shape) < 408 * 49 / 3);
    // Some of the "A" is in it; the gap between "A" and "new" and the corners are not.
    const QFontMetrics metrics(Label1Of(popup)->font());
    const int widthOfA = metrics.horizontalAdvance(QStringLiteral("A"));
    QVERIFY(shape.intersects(QRect(0, 0, widthOfA, 48)));
    // The column in the middle of the space: an "A" of 26 and a space of 12 give 32. This counts
    // on the text starting at the label's left edge.
    const int gap = widthOfA + metrics.horizontalAdvance(QStringLiteral(" ")) / 2;
    for (int y = 0; y < 49; ++y) {
        QVERIFY2(!shape.contains(QPoint(gap, y)), qPrintable(QString::number(y)));
    }
    QVERIFY(!shape.contains(QPoint(0, 0)));
    // The last pixel of a 408 by 49 window.
    QVERIFY(!shape.contains(QPoint(407, 48)));
}

void TestZervDialog::paintsOnlyGreenInsideItsShape() {
    TForm2 popup;
    // In this format pixel() can be compared with qRgb, whose alpha is 255: a pixel of the shape
    // must be fully opaque, with no blended edge.
    const QImage picture = popup.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion shape = popup.mask();
    int green = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (shape.contains(QPoint(x, y))) {
                QCOMPARE(picture.pixel(x, y), qRgb(0, 128, 0));
                ++green;
            }
        }
    }
    // Pixels outside the picture are never visited, so equal counts also prove that the shape lies
    // wholly within it.
    QCOMPARE(green, Area(shape));
}

void TestZervDialog::showingStartsTheTimer() {
    TForm2 popup;
    popup.show();
    QVERIFY(popup.isVisible());
    QVERIFY(Timer1Of(popup)->isActive());
}

void TestZervDialog::showingAgainWhileVisibleKeepsTheRunningTimer() {
    TForm2 popup;
    QTimer* timer = Timer1Of(popup);
    // Exact, so that its remaining time tells whether it was restarted.
    timer->setTimerType(Qt::PreciseTimer);
    popup.show();
    // Sleeps without running the event loop; the timer's remaining time falls all the same.
    QTest::qSleep(30);
    popup.show();
    // show() does nothing on a visible widget, so the handler is called directly as well.
    popup.FormShow();
    // Restarted, it would have close to the whole ten seconds left.
    QVERIFY(timer->isActive());
    // After 30 ms about 9970 are left, under the limit of 9980; a restart would give about 10000.
    // An inactive timer reports -1, which is why isActive is checked first.
    QVERIFY2(timer->remainingTime() <= 10000 - 20,
             qPrintable(QString::number(timer->remainingTime())));
    QVERIFY(popup.isVisible());
}

void TestZervDialog::showingAfterAClickKeepsTheRunningTimer() {
    TForm2 popup;
    QTimer* timer = Timer1Of(popup);
    // Exact, so that its remaining time tells whether it was restarted.
    timer->setTimerType(Qt::PreciseTimer);
    popup.show();
    popup.Label1Click();
    QTest::qSleep(30);
    // The click hid the popup, so this is a real showing, and it must leave the running timer
    // alone.
    popup.show();
    QVERIFY(popup.isVisible());
    QVERIFY2(timer->remainingTime() <= 10000 - 20,
             qPrintable(QString::number(timer->remainingTime())));
    // The tick of the first showing hides it.
    popup.Timer1Timer();
    QVERIFY(popup.isHidden());
}

void TestZervDialog::tickHidesAndStops() {
    TForm2 popup;
    popup.show();
    popup.Timer1Timer();
    QVERIFY(popup.isHidden());
    QVERIFY(!Timer1Of(popup)->isActive());
    // The next showing runs the timer again.
    popup.show();
    QVERIFY(Timer1Of(popup)->isActive());
}

void TestZervDialog::timerOfTenSecondsHidesThePopup() {
    TForm2 popup;
    QTimer* timer = Timer1Of(popup);
    popup.show();
    // The real tick, brought forward: the timer is connected to Timer1Timer.
    timer->setInterval(1);
    // The wait runs the event loop, which the timeout needs to be delivered.
    QTRY_VERIFY(popup.isHidden());
    QVERIFY(!timer->isActive());
}

void TestZervDialog::clickOnTheTextHidesAndLeavesTheTimerRunning() {
    TForm2 popup;
    popup.show();
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QLabel* label = Label1Of(popup);
    const QFontMetrics metrics(label->font());
    // The leftmost pixel of the text ten pixels above its base line.
    const QRegion shape = popup.mask();
    // A null point means "not found yet" and keeps the loop going. The row cannot be mistaken for
    // that: an ascent of 40, for example, gives y = 30.
    QPoint onText;
    for (int x = 0; x < 406 && onText.isNull(); ++x) {
        if (shape.contains(QPoint(x, metrics.ascent() - 10))) {
            onText = QPoint(x, metrics.ascent() - 10);
        }
    }
    QVERIFY(!onText.isNull());
    // The point comes from the popup's mask but is given in label coordinates; they agree because
    // the label sits at (0, 0).
    QTest::mouseClick(label, Qt::LeftButton, {}, onText);
    QVERIFY(popup.isHidden());
    // Unlike a tick, a click leaves the timer alone.
    QVERIFY(Timer1Of(popup)->isActive());
}

QTEST_MAIN(TestZervDialog)
#include "tst_zerv_dialog.moc"
