#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <QWidget>

class QListWidget;
class QPushButton;

// The files of a folder whose names are not UTF-8 (Latin-1 names from old disks, archives and
// cameras), which Qt's file dialog leaves out of its listings. Shown readably (U+FFFD for the
// bytes that are no text) and chosen as URLs that keep every byte. Hidden while the folder has
// none, so the open panel looks as always.
class ByteNamedFiles : public QWidget {
    Q_OBJECT
public:
    ByteNamedFiles(const QString& confirmLabel, QWidget* parent = nullptr);

    // Lists that folder's files (not its folders) whose names are no text.
    void showFolder(const QString& folder);

signals:
    // Confirmed with the button, or one file double-clicked.
    void chosen(const QList<QUrl>& files);

private:
    QList<QUrl> selectedFiles() const;

    QListWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
};
