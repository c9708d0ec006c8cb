#pragma once

#include "core/playlist.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

class PlayerStore;

// The store's playlist as list rows. Rows change only when the playlist's items change; a
// write that only moves the current entry touches the two rows involved, and a write of an
// identical playlist (the store notifies every write) costs a comparison of shared data.
class PlaylistModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // QUuid
        SymbolRole,                // symbol name of the row icon
        TypeRole,                  // upper-case extension
        IsCurrentRole,             // bool
    };

    explicit PlaylistModel(PlayerStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QModelIndex indexOfId(const QUuid& id) const;
    QUuid idAt(int row) const;
    // True while rows are being brought in line with the store.
    bool isSyncing() const { return syncing_; }

    // The audio extensions; everything else counts as video.
    static QString title(const QUrl& url);
    static QString type(const QUrl& url);
    static QString symbolName(const QUrl& url, bool isCurrent);

private:
    void sync();

    PlayerStore& store_;
    QList<PlaylistItem> items_;
    QUuid currentID_;
    bool syncing_ = false;
};
