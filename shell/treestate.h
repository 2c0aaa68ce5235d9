// The server tree shows the scan's rows and keeps the user's view of them: the servers expanded
// or selected are expanded or selected again when they answer again (ScanViewModel keeps them by
// address across passes).
#pragma once

class QTreeView;
class ScanViewModel;

// Shows the rows of `scanView` in `tree` and keeps its expanded and selected servers. Both must
// outlive the connections, which end with `tree`.
void BindServerTree(QTreeView& tree, ScanViewModel& scanView);
