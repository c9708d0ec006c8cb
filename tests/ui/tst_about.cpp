/*
 * Checks the about view's fixed size, its texts, its credits and the button that opens the licence
 * folder. The tests build their own AboutView and find its parts by object name, except the
 * credits test, which reads the static text without a widget. The two button tests put a recorder
 * in place of the desktop's handler for file URLs. That handler and the bundled data directory are
 * process-wide, so both tests undo their changes before they check anything.
 */
#include "core/enginelibrary.h"
#include "support/openedurls.h"
#include "ui/aboutview.h"
#include "ui/bundledfiles.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the tests: fixedSizeAndTexts expects this number in the version label.
    void initTestCase() { QCoreApplication::setApplicationVersion("1.2.3"); }
    void fixedSizeAndTexts();
    void creditsAreTrueOfThisBuild();
    void onlyTheCreditsCanBeSelected();
    void licencesButtonOpensTheFolder();
    void licencesButtonWithoutTheFolderDoesNothing();
};

void TestAbout::fixedSizeAndTexts()
{
    AboutView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.size(), QSize(530, 590));
    QCOMPARE(view.minimumSize(), QSize(530, 590));
    QCOMPARE(view.maximumSize(), QSize(530, 590));
    QCOMPARE(view.findChild<QLabel*>("aboutName")->text(), QStringLiteral("Quivera"));
    QCOMPARE(view.findChild<QLabel*>("aboutVersion")->text(), QStringLiteral("Versión 1.2.3"));
    QCOMPARE(view.findChild<QLabel*>("aboutTagline")->text(),
             QStringLiteral("Vídeo y música. Sin complicaciones."));
    auto* icon = view.findChild<QLabel*>("aboutIcon");
    // A label without a picture can still have the right size, so the pixmap is checked
    // separately.
    QVERIFY(icon && !icon->pixmap().isNull());
    QCOMPARE(icon->size(), QSize(96, 96));
    QCOMPARE(view.findChild<QPushButton*>("aboutLicencesButton")->text(),
             QStringLiteral("Licencias y fuentes"));
    auto* link = view.findChild<QLabel*>("aboutLink");
    QVERIFY(link->text().contains(">VideoLAN<"));
    QVERIFY(link->text().contains("https://www.videolan.org/"));
    QVERIFY(link->openExternalLinks());
    auto* scroll = view.findChild<QScrollArea*>("aboutCreditsScroll");
    QCOMPARE(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

void TestAbout::creditsAreTrueOfThisBuild()
{
    const QString credits = AboutView::creditsText();
    const QStringList paragraphs = credits.split("\n\n");
    // The blank fourth paragraph is left out.
    QCOMPARE(paragraphs.size(), 4);
    // Keeps what stands before the first space: "1.2.3 Name" gives "1.2.3". An empty result is
    // refused below, because the search for "libVLC " plus nothing would still succeed.
    const QString version = engine::libraryVersion().section(' ', 0, 0);
    QVERIFY(!version.isEmpty());
    QVERIFY(paragraphs.at(0).contains("libVLC " + version));
    QVERIFY(paragraphs.at(0).contains("LGPL"));
    QVERIFY(paragraphs.at(0).contains("«Licencias y fuentes»"));
    QCOMPARE(paragraphs.at(1),
             QStringLiteral("La compatibilidad depende del contenedor, códec, perfil y archivo. "
                            "No se garantiza la reproducción de todos los formatos ni de "
                            "contenido protegido mediante DRM."));
    // qVersion() gives the Qt library loaded at run time, which can differ from the headers
    // compiled against.
    QVERIFY(paragraphs.at(2).contains("Qt " + QString::fromLatin1(qVersion())));
    QVERIFY(paragraphs.at(2).contains("gatito viendo la televisión"));
    QVERIFY(paragraphs.at(3).contains("LGPL"));
    for (const QString& paragraph : paragraphs)
        QVERIFY2(!paragraph.trimmed().isEmpty(), "no blank paragraph");
}

void TestAbout::onlyTheCreditsCanBeSelected()
{
    AboutView view;
    auto* credits = view.findChild<QLabel*>("aboutCredits");
    QCOMPARE(credits->text(), AboutView::creditsText());
    QVERIFY(credits->textInteractionFlags() & Qt::TextSelectableByMouse);
    // Plain text keeps QLabel from guessing at markup in the credits.
    QCOMPARE(credits->textFormat(), Qt::PlainText);
    for (const char* name : {"aboutName", "aboutVersion", "aboutTagline"}) {
        auto* label = view.findChild<QLabel*>(name);
        QVERIFY2(!(label->textInteractionFlags() & Qt::TextSelectableByMouse), name);
    }
}

void TestAbout::licencesButtonOpensTheFolder()
{
    AboutView view;
    OpenedUrls opened;
    // QDesktopServices calls the slot named "open" instead of starting a file manager. The handler
    // must go before `opened` is destroyed, and a failing check returns at once, so it is removed
    // right after the click.
    QDesktopServices::setUrlHandler("file", &opened, "open");
    QTest::mouseClick(view.findChild<QPushButton*>("aboutLicencesButton"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(opened.urls.size(), 1);
    const QString folder = opened.urls.first().toLocalFile();
    QVERIFY(folder.endsWith("/share/quivera/Licencias"));
    QVERIFY(QFile::exists(folder + "/LGPL-2.1.txt"));
    QVERIFY(QFile::exists(folder + "/LGPL-3.txt"));
    QVERIFY(QFile::exists(folder + "/LEEME.txt"));
}

void TestAbout::licencesButtonWithoutTheFolderDoesNothing()
{
    QTemporaryDir empty;
    // With an empty folder as the data directory there is no licence folder to find, and the click
    // must pass no URL on.
    setBundledDataDirectory(empty.path());
    AboutView view;
    OpenedUrls opened;
    QDesktopServices::setUrlHandler("file", &opened, "open");
    QTest::mouseClick(view.findChild<QPushButton*>("aboutLicencesButton"), Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("file");
    setBundledDataDirectory({});
    QVERIFY(opened.urls.isEmpty());
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
