/*
 * Lays out the start-up failure as a title, the reason, a hint and a Quit button, and leaves
 * ending the program to whoever is connected to quitRequested.
 */
#include "app/startup_problem_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 520;

}  // namespace

StartupProblemWindow::StartupProblemWindow(const QString& problem, QWidget* parent)
    : QWidget(parent),
      problem_(new QLabel(problem, this)),
      quit_(new QPushButton(tr("Quit"), this)) {
    setWindowTitle(tr("Zelqo cannot start"));
    auto* title = new QLabel(tr("Zelqo cannot start"), this);
    QFont big = title->font();
    // Relative to the label's own font: 10 points become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    problem_->setWordWrap(true);
    // Selectable, so that a member can copy the reason, for instance a path in it.
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* hint = new QLabel(
        tr("Zelqo keeps its messages in this file and must be able to write it. Check the "
           "permissions of the file and its folder and the free space on the disk, then "
           "start Zelqo again."),
        this);
    hint->setWordWrap(true);
    quit_->setDefault(true);
    // The click is only passed on; main connects the signal to an exit with code 1.
    connect(quit_, &QPushButton::clicked, this, &StartupProblemWindow::quitRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(quit_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(problem_);
    layout->addWidget(hint);
    layout->addStretch();
    layout->addLayout(buttons);
    // With the width fixed, a long reason wraps and makes the window taller, not wider.
    setFixedWidth(kWidth);
}

// The label holds the only copy of the text.
QString StartupProblemWindow::problemText() const {
    return problem_->text();
}
