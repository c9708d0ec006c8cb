#include "support/bytenames.h"
#include "ui/openpanel.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

// The open panel is Qt's own file dialog, which can delete and rename files unless told not
// to. A media player's panel must never change the file system.
class OpenPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(scratch_.isValid());
        QVERIFY(QDir(scratch_.path()).mkpath(QStringLiteral("carpeta/dentro")));
        QFile file(scratch_.filePath(QStringLiteral("clip.mp4")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QDir::setCurrent(scratch_.path());
    }

    void cleanup()
    {
        if (QFileDialog* panel = openPanel())
            panel->reject();
        QTRY_VERIFY(!openPanel());
    }

    void thePanelCannotDeleteRenameOrMakeFolders()
    {
        // Shared: the panel is still up when this function returns, and answers once cleanup()
        // closes it.
        auto answered = std::make_shared<bool>(false);
        chooseFilesWithOpenPanel(request(), [answered](const QList<QUrl>&) { *answered = true; });
        QFileDialog* panel = openPanel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QVERIFY(panel->testOption(QFileDialog::ReadOnly));
        QVERIFY(!*answered); // nothing waits inside the call

        auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(list);
        QModelIndex folder;
        QTRY_VERIFY((folder = indexNamed(list, QStringLiteral("carpeta"))).isValid());
        list->setFocus();
        list->setCurrentIndex(folder);

        // The folder's context menu offers nothing that changes the disk. Qt runs that menu in
        // a loop of its own: read it and close it from a timer.
        QStringList offered;
        QTimer reader;
        reader.setInterval(20);
        connect(&reader, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                if (action->isEnabled() && action->isVisible() && !action->isSeparator())
                    offered << action->objectName();
            }
            reader.stop();
            menu->close();
        });
        reader.start();
        const QPoint at = list->visualRect(folder).center();
        QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, at,
                                      list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &menuRequest);
        QTRY_VERIFY(!reader.isActive());
        QVERIFY2(!offered.contains("qt_delete_action") && !offered.contains("qt_rename_action") &&
                     !offered.contains("qt_new_folder_action"),
                 qPrintable(offered.join(' ')));
        auto* newFolderButton = panel->findChild<QWidget*>(QStringLiteral("newFolderButton"));
        QVERIFY(!newFolderButton || !newFolderButton->isEnabled());

        // Delete, Left, Space: what once removed a folder with everything in it.
        // Any question the panel asks (Qt's "are you sure" runs a loop of its own) is answered
        // yes, as a user who cannot read it might.
        QTimer confirmer;
        confirmer.setInterval(20);
        connect(&confirmer, &QTimer::timeout, this, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Yes);
        });
        confirmer.start();
        QTest::keyClick(list, Qt::Key_Delete);
        QTest::keyClick(list, Qt::Key_Left);
        QTest::keyClick(list, Qt::Key_Space);
        QTest::qWait(200);
        confirmer.stop();
        QVERIFY(QDir(scratch_.filePath(QStringLiteral("carpeta/dentro"))).exists());
    }

    void theChosenFilesArriveAfterTheCallReturned()
    {
        QList<QList<QUrl>> answers;
        chooseFilesWithOpenPanel(request(), [&](const QList<QUrl>& urls) { answers << urls; });
        QFileDialog* panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Abrir en Quivera"));

        // A second request while the panel is up brings it forward and answers none.
        chooseFilesWithOpenPanel(request(), [&](const QList<QUrl>& urls) { answers << urls; });
        QCOMPARE(answers, QList<QList<QUrl>>{QList<QUrl>{}});
        QCOMPARE(openPanel(), panel);

        panel->selectFile(scratch_.filePath(QStringLiteral("clip.mp4")));
        QMetaObject::invokeMethod(panel, "accept");
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers.last(),
                 QList<QUrl>{QUrl::fromLocalFile(scratch_.filePath(QStringLiteral("clip.mp4")))});
        QTRY_VERIFY(!openPanel()); // gone once closed
    }

    // The panel opens where it was last used (the store keeps that folder between runs), not in
    // the program's working directory; a folder that is gone leaves Qt's own choice.
    void opensInTheFolderItWasLastUsedIn()
    {
        const QString folder = scratch_.filePath(QStringLiteral("carpeta/dentro"));
        QFile file(folder + QStringLiteral("/otra.mp4"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString used;
        chooseFilesWithOpenPanel(request(), {}, folder, [&](const QString& where) { used = where; });
        QVERIFY(openPanel());
        QCOMPARE(openPanel()->directory().absolutePath(), folder);
        openPanel()->selectFile(file.fileName());
        QMetaObject::invokeMethod(openPanel(), "accept");
        QCOMPARE(used, folder);
        QTRY_VERIFY(!openPanel());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        used.clear();
        chooseFilesWithOpenPanel(request(), {}, scratch_.filePath(QStringLiteral("ya-no-está")),
                                 [&](const QString& where) { used = where; });
        QVERIFY(openPanel());
        // Qt's own choice: where a panel of this run was last, else the working directory.
        QCOMPARE(openPanel()->directory().absolutePath(), folder);
        openPanel()->reject();
        QVERIFY(used.isEmpty()); // cancelled: not a use
    }

    void cancellingAnswersNothing()
    {
        std::optional<QList<QUrl>> answer;
        chooseFilesWithOpenPanel(request(), [&](const QList<QUrl>& urls) { answer = urls; });
        QVERIFY(openPanel());
        openPanel()->reject();
        QVERIFY(answer && answer->isEmpty());
    }

    // Qt's dialog leaves out every name that is no UTF-8 (its listings skip them): the panel
    // lists such files of the folder it shows below, readably, and hands over their bytes.
    void filesNamedInBytesCanBeChosen_data()
    {
        QTest::addColumn<bool>("byDoubleClick");
        QTest::newRow("selected and confirmed") << false;
        QTest::newRow("double-clicked") << true;
    }

    void filesNamedInBytesCanBeChosen()
    {
        QFETCH(bool, byDoubleClick);
        bytenames::Folder folder;
        QVERIFY(folder.isValid());
        const QList<bytenames::Name> names{
            {{}, "canci\xf3n.mp3", QStringLiteral("audio.mp3"), {}},
            {{}, "bad\xff\xfe.mp4", QStringLiteral("video.mp4"), {}},
            {{}, "normal.mp4", QStringLiteral("video.mp4"), {}},
            {{}, "carpeta\xe9/dentro.mp4", QStringLiteral("video.mp4"), {}},
        };
        for (const bytenames::Name& name : names)
            QVERIFY(!bytenames::make(folder.bytes(), name).isEmpty());

        auto answer = std::make_shared<std::optional<QList<QUrl>>>();
        chooseFilesWithOpenPanel(request(), [answer](const QList<QUrl>& urls) { *answer = urls; });
        QFileDialog* panel = openPanel();
        QVERIFY(panel);
        auto* others = panel->findChild<QListWidget*>(QStringLiteral("byteNamedFiles"));
        QVERIFY2(others, "the panel has no list of the files whose names are no text");
        // The scratch folder it opens in has none: nothing more than Qt's dialog shows.
        QVERIFY(!others->isVisible());

        panel->setDirectory(folder.path());
        QTRY_VERIFY(others->isVisible());
        // In byte order, readable; the folder is not a file to play.
        const QChar r(QChar::ReplacementCharacter);
        QCOMPARE(others->count(), 2);
        QCOMPARE(others->item(0)->text(), QStringLiteral("bad%1%1.mp4").arg(r));
        QCOMPARE(others->item(1)->text(), QStringLiteral("canci%1n.mp3").arg(r));

        const QList<QUrl> both{bytenames::urlOf(bytenames::joined(folder.bytes(), "bad\xff\xfe.mp4")),
                               bytenames::urlOf(bytenames::joined(folder.bytes(), "canci\xf3n.mp3"))};
        if (byDoubleClick) {
            // Once laid out, where the user sees it.
            const auto second = [&] { return others->visualItemRect(others->item(1)).center(); };
            QTRY_VERIFY(others->viewport()->height() > 0 &&
                        others->viewport()->rect().contains(second()));
            // As the window system sends a double click: press, release, then the second press.
            QTest::mouseClick(others->viewport(), Qt::LeftButton, {}, second());
            QTest::mouseDClick(others->viewport(), Qt::LeftButton, {}, second());
            QTRY_VERIFY(answer->has_value());
            QCOMPARE((*answer)->size(), 1);
            QCOMPARE(bytenames::bytesOf((*answer)->first()), bytenames::bytesOf(both.last()));
        } else {
            auto* add = panel->findChild<QPushButton*>(QStringLiteral("byteNamedFilesAdd"));
            QVERIFY(add);
            QVERIFY(!add->isEnabled()); // nothing chosen yet
            others->selectAll();
            QVERIFY(add->isEnabled());
            QCOMPARE(add->text(), QStringLiteral("Añadir y reproducir"));
            QTest::mouseClick(add, Qt::LeftButton);
            QTRY_VERIFY(answer->has_value());
            QList<QByteArray> chosen;
            for (const QUrl& url : **answer)
                chosen << bytenames::bytesOf(url);
            QCOMPARE(chosen, (QList<QByteArray>{bytenames::bytesOf(both.first()),
                                                bytenames::bytesOf(both.last())}));
        }
        QTRY_VERIFY(!openPanel());
    }

    void theRequestsFileTypesAndFolderAreShown()
    {
        OpenPanelRequest subtitles = request();
        subtitles.nameFilters = {QStringLiteral("Subtítulos (*.srt *.vtt)")};
        subtitles.directory = scratch_.filePath(QStringLiteral("carpeta"));
        QVERIFY(writeFile(scratch_.filePath(QStringLiteral("carpeta/uno.srt"))));
        QVERIFY(writeFile(scratch_.filePath(QStringLiteral("carpeta/dos.mkv"))));
        chooseFilesWithOpenPanel(subtitles, [](const QList<QUrl>&) {});
        QFileDialog* panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(panel->nameFilters(), subtitles.nameFilters);
        QCOMPARE(panel->directory().absolutePath(), subtitles.directory);
        auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
        QVERIFY(list);
        QTRY_VERIFY(indexNamed(list, QStringLiteral("uno.srt")).isValid());
        QVERIFY(!indexNamed(list, QStringLiteral("dos.mkv")).isValid());
    }

private:
    static bool writeFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }

    static OpenPanelRequest request()
    {
        return {QStringLiteral("Abrir en Quivera"), QStringLiteral("Añadir y reproducir"),
                QStringLiteral("Selecciona archivos de audio o vídeo. Se añadirán a tu lista.")};
    }

    static QFileDialog* openPanel()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            if (auto* dialog = qobject_cast<QFileDialog*>(window);
                dialog && dialog->objectName() == QLatin1String("openPanel") &&
                dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    static QModelIndex indexNamed(QListView* list, const QString& name)
    {
        const QModelIndex root = list->rootIndex();
        for (int row = 0; row < list->model()->rowCount(root); ++row) {
            const QModelIndex index = list->model()->index(row, 0, root);
            if (index.data().toString() == name)
                return index;
        }
        return {};
    }

    QTemporaryDir scratch_;
};

QTEST_MAIN(OpenPanelTest)
#include "tst_openpanel.moc"
