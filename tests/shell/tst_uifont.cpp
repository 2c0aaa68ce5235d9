// The window's captions fit their places whichever sans face the system has: Wine's Tahoma,
// DejaVu Sans, Liberation Sans or Noto Sans, each loaded from its file.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <memory>

#include "shell/zerv_p.h"
#include "tests/support/fakeresolver.h"
#include "tests/support/tempconfig.h"
#include "ui/uifont.h"

namespace {

// The width a caption may take, from the style's own measures: a check box's text starts after
// its indicator and the spacing; a push button keeps its margins and frame.
int RoomForCaption(const QWidget& control) {
    // The result is compared with a text width in the same font, so everything the control draws
    // beside its caption has to be taken off here.
    const QStyle& style = *control.style();
    if (qobject_cast<const QCheckBox*>(&control) != nullptr) {
        return control.width() - style.pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control) -
               style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &control);
    }
    if (qobject_cast<const QPushButton*>(&control) != nullptr) {
        // The frame counts on both sides, the margin once as a whole: with a frame of 2 and a
        // margin of 6, a 97 pixel button leaves 97 - 4 - 6 = 87.
        return control.width() -
               2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &control) -
               style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control);
    }
    // Group boxes end up here, with a flat 16 pixels kept back: 409 wide leaves 393.
    return control.width() - 16;
}

}  // namespace

// One test builds the whole window once per font file; the other two call FittedFont directly and
// need no window.
class TestInterfaceFont : public QObject {
    Q_OBJECT

private slots:
    void captionsFit_data() {
        QTest::addColumn<QString>("fontFile");
        QTest::newRow("Wine's Tahoma") << "/usr/share/wine/fonts/tahoma.ttf";
        QTest::newRow("DejaVu Sans") << "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        QTest::newRow("Liberation Sans")
            << "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
        QTest::newRow("Noto Sans") << "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    }

    void captionsFit() {
        QFETCH(QString, fontFile);
        // A skip ends this row alone, so the faces that are installed are still checked.
        if (!QFile::exists(fontFile)) {
            QSKIP(qPrintable(fontFile + QStringLiteral(" is not installed")));
        }
        const int id = QFontDatabase::addApplicationFont(fontFile);
        // A failed load gives -1 and no families, and constFirst must not be called on an empty
        // list.
        QVERIFY(id >= 0);
        const QString family = QFontDatabase::applicationFontFamilies(id).constFirst();

        // Declared before the window so that it is destroyed after it.
        const TempConfigHome config;
        TForm1Options options;
        options.session.resolver = std::make_shared<FakeResolver>();
        options.trayAvailable = true;
        options.fontFamily = family;
        const TForm1 window(std::move(options));
        // QFontInfo names the face really in use, not the one asked for. After a silent fallback
        // the widths below would belong to another face.
        QCOMPARE(QFontInfo(window.font()).family(), family);

        const QStringList names{"GroupBox1", "GroupBox2", "GroupBox3", "Button1", "Button2",
                                "Button3",   "Button4",   "Button5",   "Button6", "CheckBox1",
                                "CheckBox2", "CheckBox3", "CheckBox4"};
        for (const QString& name : names) {
            const auto* control = window.findChild<QWidget*>(name);
            QVERIFY(control != nullptr);
            const auto* button = qobject_cast<const QAbstractButton*>(control);
            const auto* group = qobject_cast<const QGroupBox*>(control);
            // A name in the list that is no button must be a group box, or group is null here.
            const QString caption = button != nullptr ? button->text() : group->title();
            // Measured in the control's own font, because narrowing may differ from control to
            // control.
            const int width = QFontMetrics(control->font()).horizontalAdvance(caption);
            QVERIFY2(width <= RoomForCaption(*control),
                     qPrintable(QStringLiteral("%1 \"%2\": %3 px in %4 px")
                                    .arg(name, caption)
                                    .arg(width)
                                    .arg(RoomForCaption(*control))));
            // Narrowed, if at all, no further than a face stays readable.
            QVERIFY(control->font().stretch() == QFont::AnyStretch ||
                    control->font().stretch() >= 60);
        }
    }

    void aFittingTextStaysAsItIs() {
        const QFont font = InterfaceFont(11);
        // 1000 pixels is far more than the word needs, and the whole font is compared, so a change
        // of any attribute shows.
        const QFont fitted = FittedFont(font, QStringLiteral("Exit"), 1000);
        QCOMPARE(fitted, font);
    }

    void aWideTextIsNarrowedToFit() {
        const QFont font = InterfaceFont(11);
        const QString text = QStringLiteral("Check for updates after starting");
        const int natural = QFontMetrics(font).horizontalAdvance(text);
        // Asks for nine tenths of the natural width: 200 pixels must come down to 180.
        const QFont fitted = FittedFont(font, text, natural * 9 / 10);
        QVERIFY(QFontMetrics(fitted).horizontalAdvance(text) <= natural * 9 / 10);
        QVERIFY(fitted.stretch() < 100);
    }
};

QTEST_MAIN(TestInterfaceFont)
#include "tst_uifont.moc"
