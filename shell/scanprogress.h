// The controls that show how far a pass is: the caption of "Scan for Games", the progress bar
// under the window, and the line of the host being queried.
#pragma once

class QLabel;
class QProgressBar;
class QPushButton;
class ScanViewModel;

// Lets `scanButton`'s caption, `progress` and `hostLine` follow `scanView`'s pass, for as long
// as they live.
void ShowScanProgress(ScanViewModel& scanView, QPushButton& scanButton, QProgressBar& progress,
                      QLabel& hostLine);
