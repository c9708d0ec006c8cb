/*
 * Builds the start-over, resume and clear-history commands and ties them to the store. The resume
 * switch and the history command also follow the store's signals, so a change made elsewhere shows
 * in them. Clearing the history goes through a question box, and the store is touched only when
 * its destructive button is clicked.
 */
#include "ui/commands.h"

#include "core/playerstore.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>

void Commands::makeMemoryCommands()
{
    startOver_ = makeAction("startOverAction", QStringLiteral("Empezar desde el principio"),
                            [this] { store_.startOver(); });
    // Free in the window: the arrows, Ctrl+arrows and Space are taken, speed takes "[", "]"
    // and "=". A list with focus does not claim it either (it extends a selection only with
    // Shift alone).
    startOver_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Home));

    // No run function is given: the work needs the new checked value, which the triggered
    // connection below passes on.
    resumeSwitch_ = makeAction("resumeSwitchAction", QStringLiteral("Reanudar donde lo dejé"), {});
    resumeSwitch_->setCheckable(true);
    resumeSwitch_->setChecked(store_.resumeEnabled());
    // QAction emits triggered when the user activates it and not on setChecked, so following the
    // store below does not write the value back to it.
    connect(resumeSwitch_, &QAction::triggered, this,
            [this](bool checked) { store_.setResumeEnabled(checked); });
    connect(&store_, &PlayerStore::resumeEnabledChanged, this, [this] {
        if (resumeSwitch_->isChecked() != store_.resumeEnabled())
            resumeSwitch_->setChecked(store_.resumeEnabled());
    });

    clearHistory_ = makeAction("clearHistoryAction", QStringLiteral("Borrar historial"),
                               [this] { askToClearHistory(); });
    const auto followHistory = [this] {
        const bool any = !store_.recentFiles().isEmpty();
        if (clearHistory_->isEnabled() != any)
            clearHistory_->setEnabled(any);
    };
    connect(&store_, &PlayerStore::recentFilesChanged, this, followHistory);
    // The signal reports later changes only, so the first enabled state is set here.
    followHistory();
}

void Commands::askToClearHistory()
{
    if (!window_)
        return;
    // Window-modal and answered later: no event loop of its own runs inside the command.
    auto* question = new QMessageBox(QMessageBox::Question, QStringLiteral("Borrar historial"),
                                     QStringLiteral("¿Borrar el historial?"), QMessageBox::NoButton,
                                     window_);
    question->setObjectName(QStringLiteral("clearHistoryQuestion"));
    question->setInformativeText(QStringLiteral(
        "Quivera olvidará los archivos recientes y dónde te quedaste en cada uno. No se puede "
        "deshacer."));
    QPushButton* clear =
        question->addButton(QStringLiteral("Borrar historial"), QMessageBox::DestructiveRole);
    question->setDefaultButton(
        question->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole));
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    // Only the destructive button clears; Cancelar, or Escape which stands for it, just closes the
    // box.
    connect(question, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton* button) {
        if (button == clear)
            store_.clearHistory();
    });
    question->open();
}
