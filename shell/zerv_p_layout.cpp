// TForm1's controls: each at its place, with its text and initial state, in tab order.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include "app/hostlistcontroller.h"
#include "app/scanviewmodel.h"
#include "scan/hostlist.h"
#include "shell/captionfit.h"
#include "shell/hostbox.h"
#include "shell/placecontrol.h"
#include "shell/zerv_p.h"
#include "ui/uifont.h"

namespace {

constexpr int kClientWidth = 422;
constexpr int kClientHeight = 408;
constexpr int kProgressHeight = 17;
constexpr int kFontPixels = 11;

}  // namespace

void TForm1::CreateControls() {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("Game-Scanner"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    // 8 point at 96 dpi.
    setFont(options_.fontFamily ? InterfaceFont(*options_.fontFamily, kFontPixels)
                                : InterfaceFont(kFontPixels));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    GroupBox1 = Place<QGroupBox>(this, "GroupBox1", {8, 8, 409, 129}, tr("Active Games"));
    TreeView1 = Place<QTreeView>(GroupBox1, "TreeView1", {8, 16, 393, 105});
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setRootIsDecorated(true);
    // Every row is one line of text: the view need not measure each row, which keeps a tree of
    // tens of thousands of servers quick.
    TreeView1->setUniformRowHeights(true);
    TreeView1->setFrameStyle(QFrame::Box | QFrame::Plain);
    TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);

    GroupBox2 = Place<QGroupBox>(this, "GroupBox2", {8, 136, 409, 113}, tr("Saved DNS/IPs"));
    Memo1 = Place<QPlainTextEdit>(GroupBox2, "Memo1", {8, 16, 185, 89});
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetMemoLines(*Memo1, HostListController::DefaultLines(), MemoView::FirstLine);
    // Tab moves on to the next control, as everywhere else in the window; a host line never
    // needs a tab character.
    Memo1->setTabChangesFocus(true);
    Button1 = Place<QPushButton>(GroupBox2, "Button1", {200, 80, 97, 25}, tr("Get stored IPs"));
    Button2 = Place<QPushButton>(GroupBox2, "Button2", {304, 80, 99, 25}, tr("Load IPs from File"));
    Button3 = Place<QPushButton>(GroupBox2, "Button3", {200, 48, 201, 25},
                                 tr("Get IPs from Online-List"));
    Edit1 = Place<QLineEdit>(GroupBox2, "Edit1", {208, 16, 121, 21}, QStringLiteral("127.0.0.1"));
    Edit1->setMaxLength(kMaxHostLineChars);
    Button4 = Place<QPushButton>(GroupBox2, "Button4", {336, 16, 65, 21}, tr("Add to list"));

    GroupBox3 = Place<QGroupBox>(this, "GroupBox3", {8, 256, 409, 81}, tr("Configuration"));
    CheckBox1 =
        PlaceCheckBox(GroupBox3, "CheckBox1", {8, 16, 137, 17}, tr("Rescan every minute"), true);
    CheckBox2 = PlaceCheckBox(GroupBox3, "CheckBox2", {8, 40, 185, 17},
                              tr("Check for updates after starting"), true);
    CheckBox3 =
        PlaceCheckBox(GroupBox3, "CheckBox3", {200, 16, 121, 17}, tr("Start with windows"), false);
    CheckBox4 = PlaceCheckBox(GroupBox3, "CheckBox4", {200, 40, 97, 17}, tr("Play sound"), true);

    Button5 = Place<QPushButton>(this, "Button5", {16, 352, 97, 25}, ScanCaption(ScanStage::Idle));
    Button6 = Place<QPushButton>(this, "Button6", {336, 352, 75, 25}, tr("Exit"));
    ProgressBar1 = Place<QProgressBar>(
        this, "ProgressBar1", {0, kClientHeight - kProgressHeight, kClientWidth, kProgressHeight});
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label1 = Place<QLabel>(this, "Label1", {168, 376, 0, 13});
    // It shows host lines as they stand: never as markup.
    Label1->setTextFormat(Qt::PlainText);

    // Each caption keeps its place in the fixed layout; a face wider than Tahoma is narrowed for
    // that control only.
    FitCaptions({GroupBox1, GroupBox2, Button1, Button2, Button3, Button4, GroupBox3, CheckBox1,
                 CheckBox2, CheckBox3, CheckBox4, Button5, Button6},
                font());

    const QList<QWidget*> tabOrder{TreeView1, Memo1,   Button1,   Button2,   Button3,
                                   Edit1,     Button4, CheckBox1, CheckBox2, CheckBox3,
                                   CheckBox4, Button5, Button6};
    for (qsizetype i = 1; i < tabOrder.size(); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
}
