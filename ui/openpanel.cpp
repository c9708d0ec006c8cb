#include "ui/openpanel.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

namespace {

// The window the panel belongs to: the active one, else the main window.
QWidget* panelParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && window->objectName() == QLatin1String("main"))
            return window;
    }
    return nullptr;
}

} // namespace

void chooseFilesWithOpenPanel(const OpenPanelRequest& request,
                              std::function<void(const QList<QUrl>&)> chosen)
{
    static QPointer<QFileDialog> openPanel;
    if (openPanel) {
        openPanel->raise();
        openPanel->activateWindow();
        if (chosen)
            chosen({});
        return;
    }

    auto* dialog = new QFileDialog(panelParent(), request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("openPanel"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, request.confirmLabel);
    dialog->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
    dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Nombre:"));
    dialog->setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.directory.isEmpty())
        dialog->setDirectory(request.directory);
    // Qt's own dialog everywhere: the desktop's portal dialog ignores the message and labels.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // A media player never changes the file system: Qt's dialog would otherwise delete and
    // rename files and folders with the Delete key and its context menu. Set once its widgets
    // exist, or the dialog keeps its buttons and actions enabled.
    dialog->setOption(QFileDialog::ReadOnly);
    // Qt disables the new-folder button but leaves its action enabled until a context menu
    // syncs it.
    if (auto* newFolder = dialog->findChild<QAction*>(QStringLiteral("qt_new_folder_action")))
        newFolder->setEnabled(false);
    if (!request.message.isEmpty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* message = new QLabel(request.message, dialog);
            message->setObjectName(QStringLiteral("openPanelMessage"));
            message->setWordWrap(true);
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, chosen = std::move(chosen)](int result) {
                         if (chosen)
                             chosen(result == QDialog::Accepted ? dialog->selectedUrls()
                                                                : QList<QUrl>());
                     });
    openPanel = dialog;
    // open(), not exec(): no event loop runs inside the store operation that asked.
    dialog->open();
}

void installOpenPanel(PlayerStore& store)
{
    store.setFileChooser(&chooseFilesWithOpenPanel);
}
