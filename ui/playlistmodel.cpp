/*
 * Serves a private copy of the store's playlist as list rows and keeps it in step with the store.
 * On playlistChanged, sync() compares the copy with the store's list and reports the difference as
 * one insertion, one removal or one exchange of neighbours, or else as a reset. data() answers
 * from the copy, so views see the old rows until sync() replaces them between the begin and end
 * calls. Ids outlive row numbers, and indexOfId() and idAt() translate between the two.
 */
#include "ui/playlistmodel.h"

#include "core/audiofiles.h"
#include "core/playerstore.h"

#include <QScopedValueRollback>

namespace {

// The extension after the last dot of the file name; a leading dot alone (".hidden") or a
// trailing one names no extension.
qsizetype extensionDot(const QString& fileName)
{
    // "a.tar.gz" has its last dot at 5 of 8 characters, so the title is "a.tar" and the type "GZ".
    // "song." has it at 4, which is not below 5 - 1, so the result is -1 and the title keeps its
    // dot.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < fileName.size() - 1 ? dot : -1;
}

} // namespace

PlaylistModel::PlaylistModel(PlayerStore& store, QObject* parent)
    : QAbstractListModel(parent), store_(store), items_(store.playlist().items),
      currentID_(store.playlist().currentID)
{
    connect(&store_, &PlayerStore::playlistChanged, this, &PlaylistModel::sync);
}

int PlaylistModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    const PlaylistItem& item = items_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return title(item.url);
    case Qt::ToolTipRole:
        return item.url.isLocalFile() ? item.url.toLocalFile() : item.url.toString();
    case IdRole:
        return item.id;
    case SymbolRole:
        return symbolName(item.url, !currentID_.isNull() && item.id == currentID_);
    case TypeRole:
        return type(item.url);
    case IsCurrentRole:
        return !currentID_.isNull() && item.id == currentID_;
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaylistModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(SymbolRole, "symbol");
    names.insert(TypeRole, "type");
    names.insert(IsCurrentRole, "isCurrent");
    return names;
}

QModelIndex PlaylistModel::indexOfId(const QUuid& id) const
{
    if (id.isNull())
        return {};
    for (qsizetype row = 0; row < items_.size(); ++row) {
        if (items_.at(row).id == id)
            return index(int(row));
    }
    return {};
}

QUuid PlaylistModel::idAt(int row) const
{
    // An invalid QModelIndex has row -1, so callers may pass index.row() unchecked and test for a
    // null id.
    return row >= 0 && row < items_.size() ? items_.at(row).id : QUuid();
}

QString PlaylistModel::title(const QUrl& url)
{
    const QString name = url.fileName();
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString PlaylistModel::type(const QUrl& url)
{
    const QString name = url.fileName();
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1).toUpper();
}

QString PlaylistModel::symbolName(const QUrl& url, bool isCurrent)
{
    if (isCurrent)
        return QStringLiteral("speaker.wave.2.fill");
    return isAudioFile(url) ? QStringLiteral("music.note") : QStringLiteral("film");
}

void PlaylistModel::sync()
{
    const Playlist& playlist = store_.playlist();
    const QList<PlaylistItem>& next = playlist.items;
    // Row removals can change a view's selection while this runs; isSyncing() lets the view tell
    // that from a user's choice. The guard restores the flag on the early return as well.
    QScopedValueRollback guard(syncing_, true);

    // QList compares shared data in O(1), which is the common case: the store rewrote the
    // playlist without touching its items (a new current entry, or no change at all).
    if (next != items_) {
        const qsizetype oldCount = items_.size();
        const qsizetype newCount = next.size();
        qsizetype prefix = 0;
        while (prefix < oldCount && prefix < newCount && items_.at(prefix) == next.at(prefix))
            ++prefix;
        qsizetype suffix = 0;
        // The suffix may not reach into the prefix, or a row would count twice: from [A, A] to [A]
        // the prefix is 1 and the suffix must stay 0.
        while (suffix < oldCount - prefix && suffix < newCount - prefix &&
               items_.at(oldCount - 1 - suffix) == next.at(newCount - 1 - suffix))
            ++suffix;
        // From [A, B, C] to [A, C] the prefix is 1 and the suffix 1, so one row is removed at 1
        // and none inserted. Both counts cannot be 0 here, because the lists differ.
        const qsizetype removed = oldCount - prefix - suffix;
        const qsizetype inserted = newCount - prefix - suffix;

        if (removed == 0) {
            beginInsertRows({}, int(prefix), int(prefix + inserted - 1));
            items_ = next;
            endInsertRows();
        } else if (inserted == 0) {
            beginRemoveRows({}, int(prefix), int(prefix + removed - 1));
            items_ = next;
            endRemoveRows();
        } else if (removed == 2 && inserted == 2 && items_.at(prefix) == next.at(prefix + 1) &&
                   items_.at(prefix + 1) == next.at(prefix)) {
            // Two neighbours exchanged: the move up or down.
            beginMoveRows({}, int(prefix + 1), int(prefix + 1), {}, int(prefix));
            // The lower row is the one that moves, since its destination is then simply the upper
            // row's number.
            items_ = next;
            endMoveRows();
        } else {
            // A reset makes views read everything again, so the current id changes inside it and
            // needs no dataChanged afterwards.
            beginResetModel();
            items_ = next;
            currentID_ = playlist.currentID;
            endResetModel();
            return;
        }
    }

    if (currentID_ != playlist.currentID) {
        // Looked up in the new rows; it is invalid when the entry that was current has just been
        // removed.
        const QModelIndex before = indexOfId(currentID_);
        currentID_ = playlist.currentID;
        const QModelIndex after = indexOfId(currentID_);
        const QList<int> roles{SymbolRole, IsCurrentRole};
        if (before.isValid())
            emit dataChanged(before, before, roles);
        if (after.isValid())
            emit dataChanged(after, after, roles);
    }
}
