// Qt's own texts come in Spanish whatever the system locale (CTest runs this program with
// the locale set to C and to en_US).

#include "app/translations.h"
#include "core/playerstore.h"
#include "support/contentwindow.h"
#include "support/testmedia.h"
#include "support/windowtesting.h"
#include "ui/contentview.h"
#include "ui/openpanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Qt's English texts that these dialogs and menus show when untranslated (accelerator
// ampersands removed).
const QStringList englishTexts = {
    "Look in:", "File name:", "Files of type:", "Open", "Cancel", "Back", "Forward",
    "Parent Directory", "Create New Folder", "List View", "Detail View", "Name", "Size", "Type",
    "Kind", "Date Modified", "Rename", "Delete", "Show hidden files", "New Folder", "Undo",
    "Redo", "Cut", "Copy", "Paste", "Select All", "Copy Link Location", "OK", "Sidebar",
    "Recent Places", "My Computer", "Computer", "Drive", "File", "Folder",
};

QString plain(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

QStringList englishAmong(const QStringList& texts)
{
    QStringList english;
    for (const QString& text : texts) {
        if (englishTexts.contains(plain(text)))
            english.append(text);
    }
    return english;
}

QStringList menuTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text());
    }
    return texts;
}

// Everything a person reads in the open panel: labels, buttons, tooltips of the tool
// buttons, column titles, combo entries and the actions of its context menu.
QStringList panelTexts(QFileDialog* dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts.append(label->text());
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        texts.append(button->text());
        texts.append(button->toolTip());
    }
    for (const QHeaderView* header : dialog->findChildren<QHeaderView*>()) {
        for (int section = 0; section < header->count(); ++section)
            texts.append(header->model()->headerData(section, header->orientation()).toString());
    }
    for (const QAction* action : dialog->findChildren<QAction*>())
        texts.append(action->text());
    // The type of each file and folder shown.
    if (auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"))) {
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            texts.append(view->model()->index(row, 2, root).data().toString());
    }
    texts.removeAll(QString());
    return texts;
}

} // namespace

class TestSpanishDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void openPanel();
    void contextMenuOfALineEdit();
    void alertButton();

private:
    SettingsSandbox settings_;
};

void TestSpanishDialogs::initTestCase()
{
    qInfo("system locale: %s", qPrintable(QLocale::system().name()));
    QVERIFY(installSpanishQtTranslations());
}

void TestSpanishDialogs::openPanel()
{
    PlayerStore store(false);
    installOpenPanel(store);
    QStringList texts;
    bool seen = false;
    // The panel is looked at from the event loop, whether it runs its own or not.
    QTimer::singleShot(0, this, [&] {
        QFileDialog* dialog = nullptr;
        QTRY_VERIFY([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QFileDialog*>(window); found && found->isVisible())
                    dialog = found;
            }
            return dialog != nullptr;
        }());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Detail view, so the column titles and file types are on screen too; a folder with
        // files and folders in it.
        dialog->setDirectory(QStringLiteral(QUIVERA_SOURCE_DIR));
        if (auto* detail = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton")))
            detail->click();
        auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        QTRY_VERIFY(view && view->model()->rowCount(view->rootIndex()) > 5);
        texts = panelTexts(dialog);
        seen = true;
        keepScreenshot(QStringLiteral("open-panel-%1").arg(QLocale::system().name()));
        dialog->reject();
    });
    store.openFiles();
    QTRY_VERIFY(seen);
    QVERIFY(texts.contains(QStringLiteral("Añadir y reproducir")));
    QVERIFY2(texts.size() > 10, qPrintable(texts.join(" | ")));
    QCOMPARE(englishAmong(texts), QStringList());
    store.shutDown();
}

// The About window has no text field of its own; every text field in Qt gets this menu.
void TestSpanishDialogs::contextMenuOfALineEdit()
{
    QLineEdit field(QStringLiteral("texto"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    const QStringList texts = menuTexts(menu.get());
    QVERIFY(texts.size() >= 6);
    QCOMPARE(englishAmong(texts), QStringList());
}

void TestSpanishDialogs::alertButton()
{
    ContentWindow main;
    QVERIFY(main.show());
    main.store.setError(QStringLiteral("Algo falló."));
    ContentView* view = main.content;
    QTRY_VERIFY(view->errorAlert() && view->errorAlert()->isVisible());
    const QList<QAbstractButton*> buttons = view->errorAlert()->buttons();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("Aceptar"));
}

QTEST_MAIN(TestSpanishDialogs)
#include "tst_spanishdialogs.moc"
