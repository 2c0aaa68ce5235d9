// TForm1 and the scan: the controls follow the scan view model, which owns the pass's state and
// the tree's rows.
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include "app/hostlistcontroller.h"
#include "app/scanviewmodel.h"
#include "app/servertreemodel.h"
#include "shell/hostbox.h"
#include "shell/newserveralert.h"
#include "shell/zerv_p.h"

void TForm1::ConnectScanView() {
    connect(scanView_, &ScanViewModel::passStarted, this, [this] {
        // Disabling the focused control would hand the focus to the next one in the chain,
        // "Exit" after "Scan for Games": a second Space would then end the program. The focus
        // waits on the tree during the pass and comes back afterwards.
        QWidget* const focused = focusWidget();
        focusBeforePass_ = (focused == Button5 || focused == Memo1) ? focused : nullptr;
        if (focusBeforePass_ != nullptr) {
            TreeView1->setFocus(Qt::OtherFocusReason);
        }
        Button5->setEnabled(false);
        Memo1->setEnabled(false);
        alert_->BeginPass();
    });
    connect(scanView_, &ScanViewModel::captionChanged, Button5, &QPushButton::setText);
    // The host box is only rewritten when cleaning changed the list: rewriting a long list
    // costs the window a noticeable pause. The player's view of it stays where it was.
    connect(scanView_, &ScanViewModel::hostListCleaned, this,
            [this](const HostList& cleaned) { hostListView_->ShowCleaned(cleaned.Lines()); });
    connect(scanView_, &ScanViewModel::socketFailureToShow, this,
            [this](const QString& message) { ShowErrorBox(IsShown() ? this : nullptr, message); });
    connect(scanView_, &ScanViewModel::progressRangeChanged, this,
            [this](int maximum) { ProgressBar1->setRange(0, maximum); });
    connect(scanView_, &ScanViewModel::progressChanged, ProgressBar1, &QProgressBar::setValue);
    connect(scanView_, &ScanViewModel::lineChanged, this, [this](const QString& line) {
        Label1->setText(line);
        Label1->adjustSize();
    });
    connect(scanView_, &ScanViewModel::newServerSeen, this,
            [this] { alert_->RaiseNewServerAlert(CheckBox4->isChecked()); });
    connect(scanView_, &ScanViewModel::passFinished, this, [this] {
        Button5->setEnabled(true);
        Memo1->setEnabled(true);
        if (focusBeforePass_ != nullptr && focusWidget() == TreeView1) {
            focusBeforePass_->setFocus(Qt::OtherFocusReason);
        }
        focusBeforePass_ = nullptr;
    });
}

void TForm1::Button5Click() {
    RunScan();
}

void TForm1::RunScan() {
    // A list that is still being added to is scanned once it is whole.
    if (hostList_->IsAppending()) {
        return;
    }
    scanView_->RunScan(hostList_->Current());
}

void TForm1::ConnectTreeState() {
    ServerTreeModel* const servers = scanView_->Servers();
    connect(TreeView1, &QTreeView::expanded, this, [this, servers](const QModelIndex& index) {
        scanView_->SetExpanded(servers->AddressAt(index), true);
    });
    connect(TreeView1, &QTreeView::collapsed, this, [this, servers](const QModelIndex& index) {
        scanView_->SetExpanded(servers->AddressAt(index), false);
    });
    connect(TreeView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, servers] {
                const QModelIndexList selected = TreeView1->selectionModel()->selectedIndexes();
                // An emptied tree is no choice of the user's.
                if (selected.isEmpty() && servers->ServerCount() == 0) {
                    return;
                }
                scanView_->SetSelected(selected.isEmpty() ? QString()
                                                          : servers->AddressAt(selected.first()));
            });
    connect(scanView_, &ScanViewModel::restoreRow, this,
            [this](const QModelIndex& index, bool expand, bool select) {
                if (expand) {
                    TreeView1->expand(index);
                }
                if (select) {
                    TreeView1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
                }
            });
}
