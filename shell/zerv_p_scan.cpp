// TForm1 and the scan: the controls follow the scan view model, which owns the pass's state and
// the tree's rows.
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include "app/scanviewmodel.h"
#include "app/session.h"
#include "shell/errorbox.h"
#include "shell/hostbox.h"
#include "shell/newserveralert.h"
#include "shell/treestate.h"
#include "shell/zerv_p.h"

void TForm1::ConnectScanView() {
    ScanViewModel* const scanView = &session_->ScanView();
    BindServerTree(*TreeView1, *scanView);
    connect(scanView, &ScanViewModel::passStarted, this, [this] {
        // Disabling the focused control would hand the focus to the next one in the chain,
        // "Exit" after "Scan for Games": a second Space would then end the program. The focus
        // waits on the tree during the pass and comes back afterwards.
        focus_.BeginPass({Button5, Memo1}, *TreeView1);
        alert_->BeginPass();
    });
    connect(scanView, &ScanViewModel::captionChanged, Button5, &QPushButton::setText);
    // The host box is only rewritten when cleaning changed the list: rewriting a long list
    // costs the window a noticeable pause. The player's view of it stays where it was.
    connect(scanView, &ScanViewModel::hostListCleaned, this,
            [this](const HostList& cleaned) { hostListView_->ShowCleaned(cleaned.Lines()); });
    connect(scanView, &ScanViewModel::socketFailureToShow, this,
            [this](const QString& message) { ShowErrorBox(IsShown() ? this : nullptr, message); });
    connect(scanView, &ScanViewModel::progressRangeChanged, this,
            [this](int maximum) { ProgressBar1->setRange(0, maximum); });
    connect(scanView, &ScanViewModel::progressChanged, ProgressBar1, &QProgressBar::setValue);
    connect(scanView, &ScanViewModel::lineChanged, this, [this](const QString& line) {
        Label1->setText(line);
        Label1->adjustSize();
    });
    connect(scanView, &ScanViewModel::newServerSeen, this,
            [this] { alert_->RaiseNewServerAlert(CheckBox4->isChecked()); });
    connect(scanView, &ScanViewModel::passFinished, this, [this] {
        focus_.EndPass({Button5, Memo1}, *TreeView1);
    });
}

void TForm1::Button5Click() {
    RunScan();
}

void TForm1::RunScan() {
    session_->RunScan();
}
