/*
 * Lays the stored full text out at the label's current width and font, and hands QLabel only the
 * lines that fit, joined by newlines. A new text, a resize and a font change all end in elide(),
 * so text() holds the cut version and fullText() the whole one.
 */
#pragma once

#include <QLabel>
#include <QStringList>
#include <QTextLayout>

// A label that keeps its full text and shows as much as fits in `maxLines` lines, the last
// one cut with an ellipsis.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(int maxLines, QWidget* parent = nullptr) : QLabel(parent), maxLines_(maxLines)
    {
        // Ignored lets a layout make the label narrower than sizeHint(), whose width is that of
        // the uncut text on one line.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString& text)
    {
        if (text == fullText_)
            return;
        fullText_ = text;
        setProperty("fullText", text);
        setToolTip(QString());
        elide();
    }
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Counts the lines being shown: two newlines in text() give three line spacings, an empty
        // text gives one.
        const int lines = qMax(1, int(text().count(QLatin1Char('\n'))) + 1);
        return {metrics.horizontalAdvance(fullText_) + 2, metrics.lineSpacing() * lines + 2};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    // Lines laid out for another font would be cut off or end early.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange) {
            elide();
            updateGeometry();
        }
    }

private:
    void elide()
    {
        const int width = qMax(1, contentsRect().width());
        const QFontMetrics metrics(font());
        QTextLayout layout(fullText_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // The last allowed line takes all the remaining text, not just its own stretch, so
            // that elidedText() sees the overflow and adds the ellipsis. With maxLines_ 2 this
            // happens once one line is stored.
            if (lines.size() == maxLines_ - 1) {
                lines.append(
                    metrics.elidedText(fullText_.mid(line.textStart()), Qt::ElideRight, width));
                break;
            }
            lines.append(fullText_.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        const QString shown = lines.join(QLatin1Char('\n'));
        // Setting a text can lead to a resize, which calls elide() again; an unchanged result ends
        // that circle.
        if (shown != text()) {
            setText(shown);
            updateGeometry();
        }
    }

    int maxLines_;
    QString fullText_;
};
