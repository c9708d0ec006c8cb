/*
 * Turns key sequences into tooltip text and supplies the full-screen shortcuts, with a fallback
 * that keeps their list from being empty.
 */
#include "ui/shortcuttext.h"

QString shortcutText(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        return {};
    QString text = sequence.toString(QKeySequence::NativeText);
    // Only a single key press is reworded; a sequence of several keeps the platform's text.
    if (sequence.count() != 1)
        return text;

    const Qt::Key key = sequence[0].key();
    QString spoken;
    switch (key) {
    case Qt::Key_Left:
        spoken = QStringLiteral("←");
        break;
    case Qt::Key_Right:
        spoken = QStringLiteral("→");
        break;
    case Qt::Key_Up:
        spoken = QStringLiteral("↑");
        break;
    case Qt::Key_Down:
        spoken = QStringLiteral("↓");
        break;
    case Qt::Key_Space:
        spoken = QStringLiteral("espacio");
        break;
    default:
        return text;
    }
    // Only the tail is replaced, so modifiers stay: "Ctrl+Left" loses the 4 characters of "Left"
    // and becomes "Ctrl+←". If the text does not end in the key's name, it stays as it is.
    const QString keyName = QKeySequence(key).toString(QKeySequence::NativeText);
    if (text.endsWith(keyName))
        text = text.left(text.size() - keyName.size()) + spoken;
    return text;
}

QString toolTipWithShortcut(const QString& name, const QKeySequence& sequence)
{
    const QString shortcut = shortcutText(sequence);
    return shortcut.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, shortcut);
}

QList<QKeySequence> fullScreenShortcuts()
{
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::FullScreen);
    return bindings.isEmpty() ? QList<QKeySequence>{QKeySequence(Qt::Key_F11)} : bindings;
}

QKeySequence fullScreenShortcut()
{
    // first() needs a non-empty list, which the F11 fallback guarantees.
    return fullScreenShortcuts().first();
}
