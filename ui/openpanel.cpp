#include "ui/openpanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

QList<QUrl> chooseFilesWithOpenPanel(const OpenPanelRequest& request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setObjectName(QStringLiteral("openPanel"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, request.confirmLabel);
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nombre:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    // Qt's own dialog everywhere: the desktop's portal dialog ignores the message and labels.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!request.message.isEmpty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            auto* message = new QLabel(request.message, &dialog);
            message->setObjectName(QStringLiteral("openPanelMessage"));
            message->setWordWrap(true);
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}

void installOpenPanel(PlayerStore& store)
{
    store.setFileChooser(&chooseFilesWithOpenPanel);
}
