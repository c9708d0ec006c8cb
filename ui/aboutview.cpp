/*
 * Builds the About window's content once, in the constructor, from static texts that can also be
 * read without a view. The version and credits are put together from what the application, libVLC
 * and Qt report at run time, then copied into labels that aren't refreshed later. Space in the
 * fixed-size column is shared out so that the credits take what the other rows leave and scroll
 * inside it. The two ways out, the licences button and the web link, are handed to the desktop's
 * own programs.
 */
#include "ui/aboutview.h"

#include "ui/textstyles.h"

#include "core/enginelibrary.h"
#include "ui/bundledfiles.h"
#include "ui/icons.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

// Shared by the link at the bottom of the view and anyone else who needs the address; it is
// escaped where it goes into HTML.
const QString AboutView::libVLCPage = QStringLiteral("https://www.videolan.org/vlc/libvlc.html");

namespace {

// The credits box: a faint rounded plate behind the scrolling text.
class CreditsPlate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints only the plate; the scroll area is a child widget and is drawn on top of it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor faint = palette().color(QPalette::WindowText);
        // Comes to an alpha of 0.075. Starting from the palette's text colour keeps the plate
        // faint on both light and dark themes.
        faint.setAlphaF(0.1 * 0.3 * 2.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faint);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

// Reads the application's version at the time of the call, so it has to be set before the view is
// built.
QString AboutView::versionText()
{
    return QStringLiteral("Versión %1").arg(QCoreApplication::applicationVersion());
}

// Cuts the engine's version at the first space and puts it and Qt's run-time version into the
// text. A version without a space is kept whole.
QString AboutView::creditsText()
{
    QString version = engine::libraryVersion();
    // libVLC answers e.g. "3.0.21 Vetinari": the number is what matters here.
    version = version.section(QLatin1Char(' '), 0, 0);
    const QStringList paragraphs{
        QStringLiteral("Motor multimedia: libVLC %1, de VideoLAN y sus colaboradores. libVLC se "
                       "distribuye bajo la Licencia Pública General Reducida de GNU (LGPL), "
                       "versión 2.1 o posterior, sin ninguna garantía. La biblioteca incluye "
                       "códecs y módulos de otros autores, cuyos avisos y licencias se incluyen "
                       "en «Licencias y fuentes».")
            .arg(version),
        QStringLiteral("La compatibilidad depende del contenedor, códec, perfil y archivo. No se "
                       "garantiza la reproducción de todos los formatos ni de contenido "
                       "protegido mediante DRM."),
        QStringLiteral("Interfaz: creada con Qt %1, de The Qt Company y la comunidad de Qt, "
                       "bajo la licencia GNU LGPL 3. El icono, un gatito viendo la televisión, "
                       "es un dibujo propio de Quivera, hecho para esta aplicación.")
            .arg(QString::fromLatin1(qVersion())),
        QStringLiteral("Como prevé la LGPL, puedes sustituir libVLC y Qt por versiones "
                       "compatibles y aplicar ingeniería inversa para depurar las modificaciones "
                       "que hagas en esas bibliotecas. Las instrucciones y la dirección del "
                       "código fuente correspondiente están en «Licencias y fuentes»."),
    };
    return paragraphs.join(QStringLiteral("\n\n"));
}

void AboutView::openLicences()
{
    // The result is a folder, which the desktop opens in its file manager.
    const QString path = bundledFilePath(QStringLiteral("Licencias"));
    if (path.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Rows are added from top to bottom. The widgets belong to this view through their parents, so
// nothing has to be deleted by hand.
AboutView::AboutView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutView"));
    setFixedSize(530, 590);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    // Without an icon no label is made, and the column closes up instead of leaving a gap of 96.
    // The device pixel ratio is passed along so the picture can be sharp on dense screens, while
    // the label stays at 96 logical pixels.
    if (const QPixmap pixmap = appIconPixmap(96, devicePixelRatioF()); !pixmap.isNull()) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("aboutIcon"));
        icon->setPixmap(pixmap);
        icon->setFixedSize(96, 96);
        column->addWidget(icon, 0, Qt::AlignHCenter);
    }

    auto* name = new QLabel(QStringLiteral("Quivera"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    name->setFont(scaledFont(2.2, QFont::Bold));
    column->addWidget(name, 0, Qt::AlignHCenter);

    auto* version = new QLabel(versionText(), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    // A changed copy of the label's own palette: the placeholder colour dims the text and still
    // comes from the theme.
    QPalette dimmed = version->palette();
    dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
    version->setPalette(dimmed);
    column->addWidget(version, 0, Qt::AlignHCenter);

    auto* tagline = new QLabel(QStringLiteral("Vídeo y música. Sin complicaciones."), this);
    tagline->setObjectName(QStringLiteral("aboutTagline"));
    tagline->setFont(scaledFont(1.1, QFont::DemiBold));
    column->addWidget(tagline, 0, Qt::AlignHCenter);

    auto* plate = new CreditsPlate(this);
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(plate);
    scroll->setObjectName(QStringLiteral("aboutCreditsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, which makes its text wrap; with the horizontal bar
    // off there would be no other way to reach long lines.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Being there from the start, the bar takes its width before the text wraps, so the line
    // breaks don't depend on whether scrolling is needed.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A filled viewport would cover the plate painted beneath it.
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() below takes ownership.
    auto* credits = new QLabel(creditsText());
    credits->setObjectName(QStringLiteral("aboutCredits"));
    // Keeps the line breaks and shows a version string as it is, never as markup.
    credits->setTextFormat(Qt::PlainText);
    credits->setWordWrap(true);
    credits->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    credits->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    credits->setContentsMargins(16, 16, 16, 16);
    credits->setFont(scaledFont(0.95));
    credits->setAutoFillBackground(false);
    scroll->setWidget(credits);
    plateLayout->addWidget(scroll);
    // The only row of the column with a stretch factor, so the height left over goes to the
    // credits.
    column->addWidget(plate, 1);

    auto* row = new QHBoxLayout;
    // Together with the stretch at the end of the row, this centres the button and the link.
    row->addStretch(1);
    auto* licences = new QPushButton(QStringLiteral("Licencias y fuentes"), this);
    licences->setObjectName(QStringLiteral("aboutLicencesButton"));
    connect(licences, &QPushButton::clicked, this, &AboutView::openLicences);
    row->addWidget(licences);
    auto* link = new QLabel(
        QStringLiteral("<a href=\"%1\">VideoLAN</a>").arg(libVLCPage.toHtmlEscaped()), this);
    link->setObjectName(QStringLiteral("aboutLink"));
    link->setTextFormat(Qt::RichText);
    // The label opens the address itself, so no linkActivated handler is needed.
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    row->addWidget(link);
    row->addStretch(1);
    column->addLayout(row);
}
