/*
 * Checks the playlist's rules for the next item, moving, removing and identity, with no player
 * involved. makePlaylist turns a string of letters into items and keeps the id given to each
 * letter; lettersOf and currentOf turn the result back into letters, so a table row reads as a
 * list before and after. The letter '-' stands for no item throughout.
 */
#include "core/playlist.h"

#include <QTest>

// Lists are written as letters: "ABCD" with current "C". Offsets and removals name letters.
namespace {

// ids keeps a letter's id even after its item has left the playlist. Letters must be distinct,
// since a repeated one would replace the id stored for the first.
struct Letters {
    Playlist playlist;
    QHash<QChar, QUuid> ids;
};

Letters makePlaylist(const QString& letters, QChar current)
{
    Letters result;
    for (QChar letter : letters) {
        // The path ends in the letter, so the file name alone gives it back later. No such file
        // needs to exist.
        PlaylistItem item =
            PlaylistItem::withUrl(QUrl::fromLocalFile(QStringLiteral("/m/") + letter));
        result.ids.insert(letter, item.id);
        result.playlist.items.append(item);
    }
    // With '-' the currentID keeps its default. A letter that is not in the list gives a null id.
    if (current != u'-')
        result.playlist.currentID = result.ids.value(current);
    return result;
}

QString lettersOf(const Letters& list)
{
    QString text;
    for (const PlaylistItem& item : list.playlist.items)
        text += item.url.fileName();
    return text;
}

QChar currentOf(const Letters& list)
{
    const auto current = list.playlist.currentItem();
    return current ? current->url.fileName().at(0) : QChar(u'-');
}

} // namespace

class PlaylistTest : public QObject {
    Q_OBJECT
private slots:
    void nextID_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QChar>("current");
        QTest::addColumn<QChar>("next");
        QTest::newRow("empty list") << "" << QChar('-') << QChar('-');
        QTest::newRow("no current") << "AB" << QChar('-') << QChar('-');
        QTest::newRow("first of three") << "ABC" << QChar('A') << QChar('B');
        QTest::newRow("last does not wrap") << "ABC" << QChar('C') << QChar('-');
    }
    void nextID()
    {
        QFETCH(QString, letters);
        QFETCH(QChar, current);
        QFETCH(QChar, next);
        const Letters list = makePlaylist(letters, current);
        // No next item is expressed as a null id, which is what a default QUuid is.
        QCOMPARE(list.playlist.nextID(), next == u'-' ? QUuid() : list.ids.value(next));
    }

    void currentIdNamingNoItemMeansNoCurrent()
    {
        Letters list = makePlaylist(QStringLiteral("AB"), u'A');
        // A valid id that belongs to no item must behave like no current at all, not like the
        // start of the list.
        list.playlist.currentID = QUuid::createUuid();
        QVERIFY(!list.playlist.currentItem());
        QVERIFY(list.playlist.nextID().isNull());
    }

    void move_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QChar>("moved");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        QTest::newRow("down one") << "ABC" << QChar('A') << 1 << "BAC";
        QTest::newRow("up one") << "ABC" << QChar('C') << -1 << "ACB";
        QTest::newRow("first up stays") << "ABC" << QChar('A') << -1 << "ABC";
        QTest::newRow("last down stays") << "ABC" << QChar('C') << 1 << "ABC";
        // A at index 0 changes places with C at index 2, giving CBA; taking A out and putting it
        // back at index 2 would have given BCA.
        QTest::newRow("plus two swaps, not reinserts") << "ABC" << QChar('A') << 2 << "CBA";
        QTest::newRow("unknown id") << "ABC" << QChar('Z') << 1 << "ABC";
        QTest::newRow("empty list") << "" << QChar('A') << 1 << "";
    }
    void move()
    {
        QFETCH(QString, letters);
        QFETCH(QChar, moved);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        Letters list = makePlaylist(letters, letters.isEmpty() ? QChar(u'-') : letters.at(0));
        const QUuid currentBefore = list.playlist.currentID;
        // A letter without an item, such as Z, gets a fresh id that matches nothing, so the call
        // must leave the list alone.
        list.playlist.move(list.ids.value(moved, QUuid::createUuid()), offset);
        QCOMPARE(lettersOf(list), expected);
        // The current item is known by its id and not its position: when A moves from index 0 to
        // 1, it is still current.
        QCOMPARE(list.playlist.currentID, currentBefore);
    }

    void remove_data()
    {
        QTest::addColumn<QString>("letters");
        QTest::addColumn<QChar>("current");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QChar>("expectedCurrent");
        QTest::addColumn<bool>("removedCurrent");
        QTest::newRow("empty list") << "" << QChar('-') << "A"
                                    << "" << QChar('-') << false;
        QTest::newRow("no current") << "AB" << QChar('-') << "A"
                                    << "B" << QChar('-') << false;
        // The new current is the nearest remaining item after the removed one: with A and C gone
        // from ABCD, that is D. When nothing follows, as in the next row, it is the one before.
        QTest::newRow("current and one before") << "ABCD" << QChar('C') << "AC"
                                                << "BD" << QChar('D') << true;
        QTest::newRow("current last") << "ABC" << QChar('C') << "C"
                                      << "AB" << QChar('B') << true;
        QTest::newRow("every item") << "ABC" << QChar('B') << "ABC"
                                    << "" << QChar('-') << true;
        QTest::newRow("others before current") << "ABCD" << QChar('D') << "AB"
                                               << "CD" << QChar('D') << false;
        QTest::newRow("current first") << "ABC" << QChar('A') << "A"
                                       << "BC" << QChar('B') << true;
    }
    void remove()
    {
        QFETCH(QString, letters);
        QFETCH(QChar, current);
        QFETCH(QString, removed);
        QFETCH(QString, expected);
        QFETCH(QChar, expectedCurrent);
        QFETCH(bool, removedCurrent);
        Letters list = makePlaylist(letters, current);
        QSet<QUuid> ids;
        for (QChar letter : removed)
            ids.insert(list.ids.value(letter, QUuid::createUuid()));
        // The result says whether the current item was among those removed, not whether anything
        // was: removing A and B while D is current gives false.
        QCOMPARE(list.playlist.remove(ids), removedCurrent);
        QCOMPARE(lettersOf(list), expected);
        QCOMPARE(currentOf(list), expectedCurrent);
    }

    // Each call to withUrl makes a new id and equality takes it into account, so one file can be
    // in a list twice and each entry be moved or removed by itself.
    void sameFileTwiceGivesTwoIdentities()
    {
        const QUrl url = QUrl::fromLocalFile(QStringLiteral("/m/a.mp3"));
        const PlaylistItem first = PlaylistItem::withUrl(url);
        const PlaylistItem second = PlaylistItem::withUrl(url);
        QVERIFY(first.id != second.id);
        QVERIFY(!(first == second));
    }
};

QTEST_GUILESS_MAIN(PlaylistTest)
#include "tst_playlist.moc"
