#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

// Qt 6 moved the file type names ("Folder", "Drive", "File") from the "QFileDialog" context
// to "QAbstractFileIconProvider"; Debian's catalogue still has them under the old one only, so
// the open panel showed "Folder". Asked for the new context, this answers from the old.
class MovedContextTranslator : public QTranslator {
public:
    MovedContextTranslator(const QTranslator& qt, QObject* parent)
        : QTranslator(parent), qt_(qt)
    {
    }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        return qt_.translate("QFileDialog", sourceText, disambiguation, n);
    }

    bool isEmpty() const override { return false; }

private:
    const QTranslator& qt_;
};

} // namespace

bool installSpanishQtTranslations()
{
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (!qt->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(qt)) {
        qInfo("Qt's Spanish translations (qtbase_es.qm) are missing: Qt's own texts stay in "
              "English");
        delete qt;
        return false;
    }
    // Installed last, so asked first.
    QCoreApplication::installTranslator(new MovedContextTranslator(*qt, qt));
    return true;
}
