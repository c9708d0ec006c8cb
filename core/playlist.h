#pragma once

#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>

struct PlaylistItem {
    QUuid id = QUuid::createUuid();
    QUrl url;

    static PlaylistItem withUrl(const QUrl& url) { return PlaylistItem{QUuid::createUuid(), url}; }
    friend bool operator==(const PlaylistItem&, const PlaylistItem&) = default;
};

// The ordered list and the identifier of its current item. A null QUuid means "none".
struct Playlist {
    QList<PlaylistItem> items;
    QUuid currentID;

    // Index of the first item with that id, or -1.
    qsizetype indexOf(const QUuid& id) const;
    // The current item, if currentID names one.
    std::optional<PlaylistItem> currentItem() const;
    // Identifier of the item right after the current one; null when there is none.
    QUuid nextID() const;
    // Swaps the item with the one `offset` places away, when that place exists.
    void move(const QUuid& id, qsizetype offset);
    // Removes the items; answers whether the current item was among them.
    bool remove(const QSet<QUuid>& ids);

    friend bool operator==(const Playlist&, const Playlist&) = default;
};
