#include "shell/importchooser.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace {

// The dialog's title and filters, looked up through translation when they are used.
constexpr const char* kImportTitle = QT_TRANSLATE_NOOP("TForm1", "Import IPs from a file");
constexpr const char* kAllFilesFilter = QT_TRANSLATE_NOOP("TForm1", "All files (*)");
constexpr const char* kGameConfigFilter =
    QT_TRANSLATE_NOOP("TForm1", "Airfix Dogfighter User.ini (User.ini)");

QString Tr(const char* text) {
    return QCoreApplication::translate("TForm1", text);
}

// The system's file-open dialog. A typed name of a file that does not exist is accepted; reading
// it then reports the error.
QString ChooseWithDialog(QWidget* parent, const QString& title, const QString& filter,
                         const QString& startFile) {
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    if (!startFile.isEmpty()) {
        dialog.selectFile(startFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace

ImportChooser::ImportChooser(ChooseFileFunction choose)
    : choose_(choose ? std::move(choose) : ChooseWithDialog) {}

QString ImportChooser::ChooseGameConfig(QWidget* parent) {
    return Choose(parent, Tr(kGameConfigFilter));
}

QString ImportChooser::ChooseHostFile(QWidget* parent) {
    return Choose(parent, Tr(kAllFilesFilter));
}

QString ImportChooser::Choose(QWidget* parent, const QString& filter) {
    QString chosen = choose_(parent, Tr(kImportTitle), filter, lastChosen_);
    if (!chosen.isEmpty()) {
        lastChosen_ = chosen;
    }
    return chosen;
}
