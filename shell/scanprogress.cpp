#include "shell/scanprogress.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/scanviewmodel.h"

void ShowScanProgress(ScanViewModel& scanView, QPushButton& scanButton, QProgressBar& progress,
                      QLabel& hostLine) {
    QObject::connect(&scanView, &ScanViewModel::captionChanged, &scanButton, &QPushButton::setText);
    QObject::connect(&scanView, &ScanViewModel::progressRangeChanged, &progress,
                     [&progress](int maximum) { progress.setRange(0, maximum); });
    QObject::connect(&scanView, &ScanViewModel::progressChanged, &progress,
                     &QProgressBar::setValue);
    // The label is as wide as its line: it has no room to the right in the fixed layout.
    QObject::connect(&scanView, &ScanViewModel::lineChanged, &hostLine,
                     [&hostLine](const QString& line) {
                         hostLine.setText(line);
                         hostLine.adjustSize();
                     });
}
