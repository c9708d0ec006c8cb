/*
 * Finds, reorders and removes playlist items by identifier, each through a linear search.
 * currentItem and nextID treat a current identifier that matches no item like none at all, and
 * only remove changes currentID.
 */
#include "core/playlist.h"

#include <algorithm>

qsizetype Playlist::indexOf(const QUuid& id) const
{
    if (id.isNull())
        return -1;
    const auto it = std::find_if(items.cbegin(), items.cend(),
                                 [&](const PlaylistItem& item) { return item.id == id; });
    return it == items.cend() ? -1 : it - items.cbegin();
}

std::optional<PlaylistItem> Playlist::currentItem() const
{
    const qsizetype index = indexOf(currentID);
    return index < 0 ? std::nullopt : std::optional<PlaylistItem>(items.at(index));
}

QUuid Playlist::nextID() const
{
    const qsizetype index = indexOf(currentID);
    if (index < 0 || index + 1 >= items.size())
        return {};
    return items.at(index + 1).id;
}

void Playlist::move(const QUuid& id, qsizetype offset)
{
    const qsizetype from = indexOf(id);
    if (from < 0)
        return;
    const qsizetype to = from + offset;
    if (to < 0 || to >= items.size())
        return;
    items.swapItemsAt(from, to);
}

bool Playlist::remove(const QSet<QUuid>& ids)
{
    const bool removesCurrent = !currentID.isNull() && ids.contains(currentID);
    // Taken before the removal, as the item cannot be found afterwards.
    const qsizetype oldIndex = std::max<qsizetype>(indexOf(currentID), 0);
    items.removeIf([&](const PlaylistItem& item) { return ids.contains(item.id); });
    if (removesCurrent) {
        // With A, B, C and B current, removing B makes C current; removing a current C clamps
        // index 2 to 1, which gives B.
        currentID = items.isEmpty() ? QUuid() : items.at(std::min(oldIndex, items.size() - 1)).id;
    }
    return removesCurrent;
}
