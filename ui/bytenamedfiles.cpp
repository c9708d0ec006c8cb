/*
 * Reads a folder directly through the system, keeps the regular files whose names fail to decode
 * as UTF-8, and offers them in a small list. showFolder() refills the list and decides whether the
 * section is visible. Each row shows a readable name but carries the exact URL as item data, and
 * chosen() is built from that data, never from the label.
 */
#include "ui/bytenamedfiles.h"

#include "core/localpath.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool isText(const QByteArray& name)
{
    // Stateless, so a sequence cut off at the end of the name counts as an error instead of
    // waiting for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The call alone only prepares the conversion; storing it in a QString runs it and sets the
    // error flag.
    [[maybe_unused]] const QString text = utf8(name);
    return !utf8.hasError();
}

// The names Qt leaves out, as bytes, in byte order.
QList<QByteArray> namesThatAreNoText(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    // A folder that can't be opened counts as one without such names.
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isText(name))
            continue;
        struct stat status {};
        // Following links, as the dialog does; only files are offered.
        if (::stat((folder + '/' + name).constData(), &status) == 0 && S_ISREG(status.st_mode))
            names.append(name);
    }
    ::closedir(dir);
    // readdir() promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

ByteNamedFiles::ByteNamedFiles(const QString& confirmLabel, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("byteNamedFilesSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(
        QStringLiteral("Estos archivos tienen nombres que no son texto válido y no aparecen en la "
                       "lista de arriba:"),
        this);
    caption->setWordWrap(true);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("byteNamedFiles"));
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setAccessibleName(caption->text());
    // A few rows: the dialog's own list keeps the room.
    list_->setMaximumHeight(4 * (list_->fontMetrics().lineSpacing() + 4) + 2 * list_->frameWidth());
    list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    caption->setBuddy(list_);
    add_ = new QPushButton(confirmLabel, this);
    add_->setObjectName(QStringLiteral("byteNamedFilesAdd"));
    // Nothing is selected yet; the selection handler below switches it from here on.
    add_->setEnabled(false);
    // Not the dialog's default button: Enter in the dialog still confirms the dialog's choice.
    add_->setAutoDefault(false);
    layout->addWidget(caption);
    layout->addWidget(list_);
    layout->addWidget(add_, 0, Qt::AlignRight);

    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { add_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(add_, &QPushButton::clicked, this, [this] {
        if (const QList<QUrl> files = selectedFiles(); !files.isEmpty())
            emit chosen(files);
    });
    // Emits the activated file alone, even when other rows are selected.
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit chosen({item->data(Qt::UserRole).toUrl()}); });
    // Stays hidden until showFolder() finds something.
    setVisible(false);
}

void ByteNamedFiles::showFolder(const QString& folder)
{
    list_->clear();
    // Back to the bytes the file system uses, as the names are compared and joined as bytes.
    const QByteArray path = QFile::encodeName(QDir(folder).absolutePath());
    // The root folder already ends in a slash: "/" stays "/", while "/media" becomes "/media/".
    const QByteArray prefix = path.endsWith('/') ? path : path + '/';
    for (const QByteArray& name : namesThatAreNoText(path)) {
        auto* item = new QListWidgetItem(QString::fromUtf8(name), list_);
        // Two names that differ only in an invalid byte can look the same in the list; this URL
        // tells them apart.
        item->setData(Qt::UserRole, LocalPath::toUrl(prefix + name));
    }
    setVisible(list_->count() > 0);
}

QList<QUrl> ByteNamedFiles::selectedFiles() const
{
    // In the list's order, not in the order they were selected.
    QList<QUrl> files;
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->isSelected())
            files.append(list_->item(row)->data(Qt::UserRole).toUrl());
    }
    return files;
}
