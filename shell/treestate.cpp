/*
 * Carries expansion and selection both ways between the tree and the view model. The user's
 * changes are stored under a server's address, since a row's index does not last across passes;
 * restoreRow brings them back as changes to the tree.
 */
#include "shell/treestate.h"

#include <QItemSelectionModel>
#include <QTreeView>

#include "app/scanviewmodel.h"
#include "app/servertreemodel.h"

void BindServerTree(QTreeView& tree, ScanViewModel& scanView) {
    ServerTreeModel* const servers = scanView.Servers();
    tree.setModel(servers);
    QObject::connect(&tree, &QTreeView::expanded, &tree,
                     [&scanView, servers](const QModelIndex& index) {
                         scanView.SetExpanded(servers->AddressAt(index), true);
                     });
    QObject::connect(&tree, &QTreeView::collapsed, &tree,
                     [&scanView, servers](const QModelIndex& index) {
                         scanView.SetExpanded(servers->AddressAt(index), false);
                     });
    // Must come after setModel, which gives the tree a new selection model.
    QItemSelectionModel* const selection = tree.selectionModel();
    QObject::connect(
        selection, &QItemSelectionModel::selectionChanged, &tree, [&scanView, servers, selection] {
            // Reads the whole selection, because the signal itself carries only what changed. With
            // servers listed, an empty selection stores an empty address.
            const QModelIndexList selected = selection->selectedIndexes();
            // An emptied tree is no choice of the user's.
            if (selected.isEmpty() && servers->ServerCount() == 0) {
                return;
            }
            scanView.SetSelected(selected.isEmpty() ? QString()
                                                    : servers->AddressAt(selected.first()));
        });
    QObject::connect(&scanView, &ScanViewModel::restoreRow, &tree,
                     [&tree, selection](const QModelIndex& index, bool expand, bool select) {
                         // A false flag leaves the row as it is: nothing is collapsed or
                         // deselected here.
                         if (expand) {
                             tree.expand(index);
                         }
                         if (select) {
                             selection->select(index, QItemSelectionModel::ClearAndSelect);
                         }
                     });
}
