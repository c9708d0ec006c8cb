// "Abrir reciente" in the real window against libVLC: files given on the command line, handed
// over by the desktop and dropped all count as played; each shows where it was left; a file
// that is gone is disabled; choosing one plays it; "Borrar historial" asks first; "Empezar
// desde el principio" has its shortcut.

#include "app/quiveraapp.h"
#include "core/playerstore.h"
#include "core/resumerules.h"
#include "support/testmedia.h"
#include "ui/commands.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>

class TestRecentFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void everyWayInCountsAsPlayed();

private:
    QMenu* fileMenu() const;
    QMenu* recentMenu() const;
    // The recent menu's items as a user reads them; "(off)" marks disabled ones, "[x]" checked.
    QStringList recentItems() const;
    QString copy(const QString& media, const QString& name);
    void waitUntilPlaying(const QString& name);

    std::unique_ptr<SettingsSandbox> settings_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<QuiveraApp> app_;
};

void TestRecentFiles::init()
{
    settings_ = std::make_unique<SettingsSandbox>();
    files_ = std::make_unique<QTemporaryDir>();
}

void TestRecentFiles::cleanup()
{
    app_.reset();
    files_.reset();
    settings_.reset();
}

QString TestRecentFiles::copy(const QString& media, const QString& name)
{
    const QString path = files_->filePath(name);
    QFile::copy(testMediaPath(media), path);
    return path;
}

QMenu* TestRecentFiles::fileMenu() const
{
    return app_->mainWindow()->menuBar()->actions().first()->menu();
}

QMenu* TestRecentFiles::recentMenu() const
{
    for (QAction* item : fileMenu()->actions()) {
        if (item->menu() && item->text() == QLatin1String("Abrir reciente"))
            return item->menu();
    }
    return nullptr;
}

QStringList TestRecentFiles::recentItems() const
{
    QMenu* menu = recentMenu();
    emit menu->aboutToShow();
    QStringList items;
    for (QAction* item : menu->actions()) {
        QString text = item->isSeparator() ? QStringLiteral("-") : item->text();
        if (!item->isSeparator() && !item->isEnabled())
            text += QStringLiteral(" (off)");
        if (item->isChecked())
            text += QStringLiteral(" [x]");
        items << text;
    }
    return items;
}

void TestRecentFiles::waitUntilPlaying(const QString& name)
{
    PlayerStore& store = app_->store();
    const auto playing = [&] {
        const std::optional<PlaylistItem> current = store.playlist().currentItem();
        return store.isPlaying() && current && current->url.fileName() == name;
    };
    QTRY_VERIFY_WITH_TIMEOUT(playing(), 30000);
}

void TestRecentFiles::everyWayInCountsAsPlayed()
{
    const QString fromCommandLine = copy(QStringLiteral("video.mp4"), QStringLiteral("línea.mp4"));
    const QString handedOver = copy(QStringLiteral("audio.mp3"), QStringLiteral("escritorio.mp3"));
    const QString dropped = copy(QStringLiteral("long.mp4"), QStringLiteral("película & co.mp4"));

    app_ = std::make_unique<QuiveraApp>(QStringList{QStringLiteral("quivera"), fromCommandLine});
    app_->start();
    QVERIFY(QTest::qWaitForWindowExposed(app_->mainWindow()));
    PlayerStore& store = app_->store();

    // Archivo: the new menu right below "Abrir archivos…", the rest as it was.
    QStringList fileItems;
    for (QAction* item : fileMenu()->actions())
        fileItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    QCOMPARE(fileItems, (QStringList{"Abrir archivos…", "Abrir reciente", "-", "Salir"}));

    waitUntilPlaying(QStringLiteral("línea.mp4"));
    QCOMPARE(recentItems().first(), QStringLiteral("línea.mp4"));

    app_->delegate().openFiles({QUrl::fromLocalFile(handedOver)});
    waitUntilPlaying(QStringLiteral("escritorio.mp3"));

    QWidget* window = app_->mainWindow();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    const QPoint middle = window->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    waitUntilPlaying(QStringLiteral("película & co.mp4"));
    QTRY_VERIFY_WITH_TIMEOUT(store.isSeekable() && store.duration() > 100, 30000);
    // libVLC may drop a seek that comes the moment a file starts playing: ask until it is there.
    const auto atOneForty = [&] {
        if (store.elapsed() < 99 || store.elapsed() > 105)
            store.seek(100);
        return store.elapsed() >= 99.5 && store.elapsed() < 105 && store.isPlaying();
    };
    QTRY_VERIFY_WITH_TIMEOUT(atOneForty(), 30000);
    QTest::qWait(300);
    QTRY_VERIFY_WITH_TIMEOUT(atOneForty(), 30000);
    store.togglePlay();
    QTRY_COMPARE_WITH_TIMEOUT(store.status(), QStringLiteral("En pausa"), 30000);
    // The seek can still turn out dropped once the engine answers (seen on two loaded cores: the
    // engine paused at 0 s); asked again while paused, it is kept again.
    const auto pausedAtOneForty = [&] {
        if (store.elapsed() < 99 || store.elapsed() > 105)
            store.seek(100);
        return store.elapsed() >= 99.5 && store.elapsed() < 105 &&
               store.status() == QLatin1String("En pausa");
    };
    QTRY_VERIFY_WITH_TIMEOUT(pausedAtOneForty(), 30000);

    QFile::remove(fromCommandLine);
    // Kept on pause: about 1:40, as far as it played on before the pause came.
    const auto keptAt = [&] {
        const QList<RememberedFile> recent = store.recentFiles();
        return recent.isEmpty() ? -1 : recent.first().memory.positionMs.value_or(-1);
    };
    QTRY_VERIFY2(keptAt() >= 99'500 && keptAt() < 105'000,
                 qPrintable(QStringLiteral("kept at %1 ms, first of %2 recent files; the store at "
                                           "%3 s of %4 s, %5; the engine at %6 ms, state %7")
                                .arg(keptAt())
                                .arg(store.recentFiles().size())
                                .arg(store.elapsed())
                                .arg(store.duration())
                                .arg(store.status())
                                .arg(store.enginePlayer().timeMs())
                                .arg(int(store.enginePlayer().state()))));
    const QStringList expected{
        "película && co.mp4 — " + ResumeRules::clockText(keptAt()),
        "escritorio.mp3",
        "línea.mp4 (off)",
        "-",
        "Empezar desde el principio",
        "Reanudar donde lo dejé [x]",
        "-",
        "Borrar historial",
    };
    QTRY_COMPARE(recentItems(), expected);

    // "Empezar desde el principio" by its key, with the playlist's list holding the focus.
    QWidget* list = window->findChild<QAbstractItemView*>();
    QVERIFY(list);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(store.elapsed() < 5, 30000);

    // Choosing a recent file adds it to the list and plays it.
    const qsizetype entries = store.playlist().items.size();
    recentMenu()->actions().at(1)->trigger();
    QCOMPARE(store.playlist().items.size(), entries + 1);
    waitUntilPlaying(QStringLiteral("escritorio.mp3"));

    // "Borrar historial" asks first; cancelling keeps it all.
    const auto answer = [&](const QString& button) {
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = window->findChild<QMessageBox*>("clearHistoryQuestion")));
        for (QAbstractButton* choice : question->buttons()) {
            if (choice->text() == button)
                choice->click();
        }
    };
    app_->commands()->clearHistory()->trigger();
    answer(QStringLiteral("Cancelar"));
    QCOMPARE(store.recentFiles().size(), 3);
    QTRY_VERIFY(!window->findChild<QMessageBox*>("clearHistoryQuestion"));
    app_->commands()->clearHistory()->trigger();
    answer(QStringLiteral("Borrar historial"));
    QTRY_COMPARE(recentItems(), (QStringList{"Ningún archivo reciente (off)", "-",
                                             "Empezar desde el principio",
                                             "Reanudar donde lo dejé [x]", "-",
                                             "Borrar historial (off)"}));

    // The switch in the menu is the store's.
    app_->commands()->resumeSwitch()->trigger();
    QVERIFY(!store.resumeEnabled());
    app_->commands()->resumeSwitch()->trigger();
    QVERIFY(store.resumeEnabled());
}

QTEST_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
