/*
 * Builds the playlist panel and keeps its list, counter and hint in line with the store. Playlist
 * changes reach the model first and then showPlaylist(), which picks the visible page and ends in
 * showSelection(). Selection runs both ways: showSelection() copies the store's choice into the
 * list, and listSelectionChanged() writes the user's choice back, with applyingSelection_ keeping
 * the first from triggering the second. Colours are applied separately by applyColors(), once at
 * the end of construction and again on palette changes.
 */
#include "ui/playlistview.h"

#include "core/playerstore.h"
#include "ui/commandbutton.h"
#include "ui/commands.h"
#include "ui/playlistlistview.h"
#include "ui/playlistmodel.h"
#include "ui/symbolicon.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont headlineFont(const QFont& base)
{
    QFont headline = base;
    headline.setWeight(QFont::DemiBold);
    return headline;
}

QPalette dimmedPalette(const QPalette& base)
{
    // Labels draw their text with WindowText, so replacing that one role dims them; setColor()
    // without a group covers the active, inactive and disabled states alike.
    QPalette dimmed = base;
    dimmed.setColor(QPalette::WindowText, base.color(QPalette::PlaceholderText));
    return dimmed;
}

// A bar button that runs `command`; its tooltip is also its accessible name.
QToolButton* barButton(QWidget* parent, const QString& objectName, const QString& symbol,
                       QAction* command, CommandButton look)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    // A click on the bar leaves the keyboard where it was, so the list keeps its focus and its
    // delete key.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    // Only the symbol's name is stored here. applyColors() reads it back to make the icon, so a
    // button also has to be in that method's list to show one.
    button->setProperty("symbol", symbol);
    // `look` is a copy, so this setting applies to each bar button, whatever the caller passed.
    look.accessibleName = CommandButton::AccessibleName::ToolTip;
    bindButton(button, command, look);
    return button;
}

// A symbol drawn when it is painted, at the pixel ratio of the screen it is on. Made as a
// pixmap in the constructor, it looked the icon theme up while the window was being built,
// ahead of the first file's start, for a hint that is seldom on screen when a file is opened.
class SymbolLabel : public QLabel {
public:
    SymbolLabel(const QString& symbol, QSize size, QWidget* parent) : QLabel(parent), size_(size)
    {
        setProperty("symbol", symbol);
        // The label has neither text nor pixmap to give it a size, so the layout needs this
        // minimum to leave room for the symbol.
        setMinimumSize(size);
    }

    void setColor(const QColor& color)
    {
        if (color_ != color) {
            color_ = color;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The layout may make the label larger than the symbol; in a label 200 wide, a 34-point
        // box is centred with about 83 points free on either side.
        QRect box(QPoint(0, 0), size_);
        box.moveCenter(rect().center());
        QPainter painter(this);
        painter.drawPixmap(box, symbolPixmap(property("symbol").toString(), size_,
                                             devicePixelRatioF(), color_));
    }

private:
    QSize size_;
    QColor color_;
};

} // namespace

PlaylistView::PlaylistView(PlayerStore& store, Commands& commands, QWidget* parent)
    : QWidget(parent), store_(store)
{
    setMinimumWidth(240);
    setMaximumWidth(330);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(QStringLiteral("Lista de reproducción"), this);
    title->setFont(headlineFont(font()));
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("playlistCount"));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(countLabel_);
    column->addLayout(header);
    column->addWidget(dividers_.emplace_back(new QFrame(this)));
    dividers_.back()->setObjectName(QStringLiteral("playlistHeaderDivider"));

    // The list, or the hint while the list is empty.
    body_ = new QStackedWidget(this);
    // Must be created before this constructor connects to playlistChanged: slots run in the order
    // of their connection, and showPlaylist() looks up rows in the model.
    model_ = new PlaylistModel(store_, this);
    list_ = new PlaylistListView(body_);
    list_->setModel(model_);
    hint_ = new QWidget(body_);
    hint_->setObjectName(QStringLiteral("playlistHint"));
    auto* hintColumn = new QVBoxLayout(hint_);
    hintColumn->setContentsMargins(24, 24, 24, 24);
    hintColumn->setSpacing(10);
    hintIcon_ = new SymbolLabel(QStringLiteral("music.note.list"), QSize(34, 34), hint_);
    hintIcon_->setObjectName(QStringLiteral("playlistHintIcon"));
    auto* hintTitle = new QLabel(QStringLiteral("Tu próxima sesión empieza aquí"), hint_);
    hintTitle->setFont(headlineFont(font()));
    hintTitle->setAlignment(Qt::AlignCenter);
    hintTitle->setWordWrap(true);
    hintText_ = new QLabel(
        QStringLiteral("Añade vídeos y canciones. Se reproducirán en el orden de la lista."),
        hint_);
    hintText_->setAlignment(Qt::AlignCenter);
    hintText_->setWordWrap(true);
    hintColumn->addStretch(1);
    hintColumn->addWidget(hintIcon_);
    hintColumn->addWidget(hintTitle);
    hintColumn->addWidget(hintText_);
    hintColumn->addStretch(1);
    body_->addWidget(list_);
    body_->addWidget(hint_);
    column->addWidget(body_, 1);
    column->addWidget(dividers_.emplace_back(new QFrame(this)));
    dividers_.back()->setObjectName(QStringLiteral("playlistBarDivider"));
    // Both dividers are in the list by now; one added after this loop would miss the line style.
    for (QFrame* line : dividers_) {
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setFixedHeight(1);
    }

    // Button bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(14, 14, 14, 14);
    bar->setSpacing(12);
    addButton_ = barButton(this, QStringLiteral("addButton"), QStringLiteral("plus"),
                           commands.openFiles(), {.name = QStringLiteral("Añadir archivos")});
    // The delete key removes only inside the list, so this button does not name it.
    removeButton_ =
        barButton(this, QStringLiteral("removeButton"), QStringLiteral("minus"),
                  commands.removeSelection(), {.toolTip = CommandButton::ToolTip::Name});
    moveUpButton_ = barButton(this, QStringLiteral("moveUpButton"), QStringLiteral("arrow.up"),
                              commands.moveUp(), {});
    moveDownButton_ = barButton(this, QStringLiteral("moveDownButton"),
                                QStringLiteral("arrow.down"), commands.moveDown(), {});
    // The last created of the widgets that applyColors() touches. changeEvent() takes this pointer
    // being set as the sign that the others exist, so keep it last.
    clearButton_ = barButton(this, QStringLiteral("clearButton"), QStringLiteral("trash"),
                             commands.clear(), {});
    bar->addWidget(addButton_);
    bar->addWidget(removeButton_);
    bar->addStretch(1);
    bar->addWidget(moveUpButton_);
    bar->addWidget(moveDownButton_);
    bar->addWidget(clearButton_);
    column->addLayout(bar);

    // The delete key removes the selection while the list has the keyboard.
    list_->addAction(commands.removeSelection());
    list_->onContextMenu = [this](const QModelIndex& index, const QPoint& at) {
        showContextMenu(index, at);
    };
    // The row is turned into an id at once, because the store knows entries by id and not by row.
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        const QUuid id = model_->idAt(index.row());
        if (!id.isNull())
            store_.play(id);
    });
    // setModel() gives the view a new selection model, so this connection has to come after it and
    // would be lost if the model were set again.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PlaylistView::listSelectionChanged);

    // The model was connected first, so its rows are current when these run.
    connect(&store_, &PlayerStore::playlistChanged, this, &PlaylistView::showPlaylist);
    connect(&store_, &PlayerStore::selectionChanged, this, &PlaylistView::showSelection);

    // Both calls need the finished widgets. The signals report later changes only, so the playlist
    // already in the store has to be shown here.
    applyColors();
    showPlaylist();
}

// Also runs on palette changes, because colours taken from the panel's palette and set on a child,
// or drawn into an icon, do not follow the palette by themselves.
void PlaylistView::applyColors()
{
    const QPalette dimmed = dimmedPalette(palette());
    countLabel_->setPalette(dimmed);
    for (QFrame* line : dividers_) {
        // A plain frame line is drawn in WindowText, so that role receives the panel's Mid colour.
        QPalette lineColour = line->palette();
        lineColour.setColor(QPalette::WindowText, palette().color(QPalette::Mid));
        line->setPalette(lineColour);
    }
    hintText_->setPalette(dimmed);
    // The cast holds because the constructor puts nothing but a SymbolLabel in hintIcon_; the
    // header can only name QLabel, as the class is local to this file.
    static_cast<SymbolLabel*>(hintIcon_)->setColor(palette().color(QPalette::PlaceholderText));
    for (QToolButton* button :
         {addButton_, removeButton_, moveUpButton_, moveDownButton_, clearButton_}) {
        button->setIcon(symbolIcon(button->property("symbol").toString(),
                                   palette().color(QPalette::ButtonText),
                                   palette().color(QPalette::Disabled, QPalette::ButtonText)));
    }
}

void PlaylistView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The first palette changes come while the constructor still builds the children.
    if (event->type() == QEvent::PaletteChange && clearButton_)
        applyColors();
}

QSize PlaylistView::sizeHint() const
{
    // The width is a fixed preference between the limits of 240 and 330 set in the constructor;
    // the height still comes from the layout.
    return QSize(275, QWidget::sizeHint().height());
}

QSize PlaylistView::minimumSizeHint() const
{
    return QSize(240, QWidget::minimumSizeHint().height());
}

void PlaylistView::showPlaylist()
{
    const qsizetype count = store_.playlist().items.size();
    const QString countText = QString::number(count);
    if (countLabel_->text() != countText)
        countLabel_->setText(countText);
    QWidget* page = count == 0 ? hint_ : static_cast<QWidget*>(list_);
    if (body_->currentWidget() != page) {
        // Read before the switch, since hiding the list takes its focus away.
        const bool listHadFocus = list_->hasFocus();
        body_->setCurrentWidget(page);
        if (listHadFocus)
            setFocus(); // keep the keyboard inside the panel
    }
    // Needed even when the page stays the same: rows may have come or gone, and selection changes
    // made during the model's sync were ignored by listSelectionChanged().
    showSelection();
}

void PlaylistView::showSelection()
{
    QItemSelectionModel* selection = list_->selectionModel();
    // Invalid when the store has no selection or the model has no such row; the list then shows no
    // selection.
    const QModelIndex wanted = model_->indexOfId(store_.selection());
    const QModelIndexList shown = selection->selectedIndexes();
    // Stopping when the list already agrees ends the round trip of a user's click, and spares a
    // needless scroll.
    if (wanted.isValid() ? (shown.size() == 1 && shown.first() == wanted) : shown.isEmpty())
        return;
    // The selection model signals during the calls below, so the flag has to be set before them;
    // it is restored on leaving the method.
    QScopedValueRollback guard(applyingSelection_, true);
    if (wanted.isValid()) {
        selection->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
        list_->scrollTo(wanted);
    } else {
        selection->clearSelection();
    }
}

void PlaylistView::listSelectionChanged()
{
    // Only the user's own changes go to the store; the view following the store, or rows
    // going away while the model catches up, are not choices.
    if (applyingSelection_ || model_->isSyncing())
        return;
    const QModelIndexList shown = list_->selectionModel()->selectedIndexes();
    // An empty selection is passed on as a null id, so deselecting in the list clears the store's
    // selection too.
    const QUuid id = shown.isEmpty() ? QUuid() : model_->idAt(shown.first().row());
    if (id != store_.selection())
        store_.setSelection(id);
}

void PlaylistView::showContextMenu(const QModelIndex& index, const QPoint& globalPos)
{
    // A click outside the rows gives row -1 and so a null id, and no menu opens. The actions keep
    // the id rather than the index, because rows can move while the menu is open.
    const QUuid id = model_->idAt(index.row());
    if (id.isNull())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("playlistContextMenu"));
    // popup() returns at once, so the menu cannot be deleted at the end of this method; it deletes
    // itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Reproducir"), this, [this, id] { store_.play(id); });
    menu->addAction(QStringLiteral("Quitar de la lista"), this, [this, id] {
        // The clicked row, not the earlier selection; it may have gone meanwhile.
        if (!model_->indexOfId(id).isValid())
            return;
        // removeSelection() takes no id and acts on the store's selection, so the clicked entry
        // has to be selected first.
        store_.setSelection(id);
        store_.removeSelection();
    });
    menu->popup(globalPos);
}
