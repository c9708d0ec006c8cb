#include "ui/openpanel.h"

#include "ui/bytenamedfiles.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>

#include <memory>
#include <utility>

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
                              std::function<void(const QList<QUrl>&)> chosen,
                              const QString& folder, std::function<void(const QString&)> usedFolder)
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
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog->setDirectory(folder);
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
    // Files the dialog itself cannot show: names that are no UTF-8.
    auto picked = std::make_shared<QList<QUrl>>();
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        auto* others = new ByteNamedFiles(request.confirmLabel, dialog);
        grid->addWidget(others, grid->rowCount(), 0, 1, grid->columnCount());
        others->showFolder(dialog->directory().absolutePath());
        // The dialog's model changes its root at every move, by the user or by setDirectory();
        // directoryEntered comes only for some of the user's.
        if (auto* model = dialog->findChild<QFileSystemModel*>())
            QObject::connect(model, &QFileSystemModel::rootPathChanged, others,
                             &ByteNamedFiles::showFolder);
        else
            QObject::connect(dialog, &QFileDialog::directoryEntered, others,
                             &ByteNamedFiles::showFolder);
        QObject::connect(others, &ByteNamedFiles::chosen, dialog,
                         [dialog, picked](const QList<QUrl>& files) {
                             *picked = files;
                             // Past QFileDialog::accept, which knows only its own selection.
                             static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
                         });
    }
    // Once: Enter on the list below both chooses its file and may press the dialog's button.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, picked, answered, chosen = std::move(chosen),
                      usedFolder = std::move(usedFolder)](int result) {
                         if (std::exchange(*answered, true))
                             return;
                         if (result == QDialog::Accepted && usedFolder)
                             usedFolder(dialog->directory().absolutePath());
                         if (!chosen)
                             return;
                         if (result != QDialog::Accepted)
                             chosen({});
                         else
                             chosen(picked->isEmpty() ? dialog->selectedUrls() : *picked);
                     });
    openPanel = dialog;
    // open(), not exec(): no event loop runs inside the store operation that asked.
    dialog->open();
}

void installOpenPanel(PlayerStore& store)
{
    QPointer<PlayerStore> guard(&store);
    store.setFileChooser([guard](const OpenPanelRequest& request,
                                 std::function<void(const QList<QUrl>&)> chosen) {
        chooseFilesWithOpenPanel(request, std::move(chosen),
                                 guard ? guard->openPanelFolder() : QString(),
                                 [guard](const QString& folder) {
                                     if (guard)
                                         guard->setOpenPanelFolder(folder);
                                 });
    });
}
