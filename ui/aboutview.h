#pragma once

#include <QWidget>

class QLabel;

// The About window's content: icon, name, version, tagline, the credits and the licences.
// Fixed at 530 × 590; it reads no playback state.
class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(QWidget* parent = nullptr);

    // The credits as shown, paragraphs separated by blank lines.
    static QString creditsText();
    static QString versionText();
    static const QString libVLCPage;

    // Opens the bundled licences folder; does nothing when it is missing.
    static void openLicences();
};
