/*
 * Lists the waiting join requests as rows with a badge, names and two buttons, and rebuilds them
 * when a different list arrives. The panel settles nothing itself: Decline and the Admit menu only
 * send a signal with the person's uid, and the row stays until the owner passes a new list to
 * setRequests().
 */
#include "features/meetings/pending_requests_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "ui/button.h"
#include "ui/clear_layout.h"
#include "ui/plain_text.h"
#include "ui/popup_menu.h"
#include "ui/style.h"

PendingRequestsPanel::PendingRequestsPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("pending_requests_panel"));
    // The selector names this panel, so the border does not spread to the labels inside it.
    setStyleSheet(
        QStringLiteral("#pending_requests_panel { border: 1px solid %1; border-radius: 12px; }")
            .arg(AppTheme::brand().name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(6);
    heading_ = new ui::PlainLabel(this);
    heading_->setFont(ui::Style::font(16, QFont::DemiBold));
    column->addWidget(heading_);
    auto* hint = new ui::PlainLabel(QStringLiteral("Approve to let them in."), this);
    hint->setFont(ui::Style::font(13));
    column->addWidget(hint);
    // The rows have a layout of their own, so clearing it leaves the heading and the hint in
    // place.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    column->addLayout(rows_);
    hide();
}

// A display name "ana" gives "A"; without one, the username "bob" gives "B"; with neither, the
// badge shows "?".
QString PendingRequestsPanel::initialOf(const JoinRequest& request) {
    const QString source = !request.displayName.isEmpty() ? request.displayName : request.username;
    return source.isEmpty() ? QStringLiteral("?") : source.left(1).toUpper();
}

QString PendingRequestsPanel::nameOf(const JoinRequest& request) {
    return request.displayName.isEmpty() ? u'@' + request.username : request.displayName;
}

QString PendingRequestsPanel::handleLineOf(const JoinRequest& request) {
    // Without a display name the handle is already on the first line, so a second line would
    // repeat it.
    if (request.displayName.isEmpty() || request.username.isEmpty()) return {};
    return u'@' + request.username;
}

void PendingRequestsPanel::setRequests(const QList<JoinRequest>& requests) {
    // An equal list keeps its rows, so buttons are not replaced under the pointer or below an open
    // Admit menu. Each request has exactly one item in rows_, which is why the two counts can be
    // compared.
    if (requests == requests_ && rows_->count() == requests.size()) {
        setVisible(!requests.isEmpty());
        return;
    }
    requests_ = requests;
    ui::clearLayout(rows_);
    for (const JoinRequest& r : requests_) rows_->addWidget(row(r));
    heading_->setText(QStringLiteral("Pending join requests · ") +
                      QString::number(requests_.size()));
    setVisible(!requests_.isEmpty());
}

QWidget* PendingRequestsPanel::row(const JoinRequest& request) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pending_request_") + request.uid);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(10);
    auto* badge = new ui::PlainLabel(initialOf(request), row);
    badge->setFixedSize(36, 36);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(ui::Style::font(15, QFont::DemiBold));
    badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 18px;")
                             .arg(AppTheme::brand().name()));
    line->addWidget(badge);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* name = new ui::PlainLabel(nameOf(request), row);
    name->setFont(ui::Style::font(14, QFont::DemiBold));
    names->addWidget(name);
    if (const QString handle = handleLineOf(request); !handle.isEmpty()) {
        auto* sub = new ui::PlainLabel(handle, row);
        sub->setFont(ui::Style::font(12));
        names->addWidget(sub);
    }
    line->addLayout(names, 1);
    // The buttons outlive this call, and `request` points into requests_, which the next list
    // replaces, so the lambdas hold a copy of the uid.
    const QString uid = request.uid;
    auto* decline = new ui::Button(QStringLiteral("Decline"), ui::Button::Kind::Text, row);
    decline->setObjectName(QStringLiteral("decline_request"));
    connect(decline, &QAbstractButton::clicked, this, [this, uid] { emit declineRequested(uid); });
    line->addWidget(decline);
    auto* admit = new ui::Button(QStringLiteral("Admit ▾"), ui::Button::Kind::Filled, row);
    admit->setObjectName(QStringLiteral("admit_request"));
    // The click only opens the menu, anchored to the button; the signal goes out when an entry is
    // chosen, with false for an attendee and true for a speaker or guest.
    connect(admit, &QAbstractButton::clicked, this, [this, admit, uid] {
        ui::popupMenu(admit,
                      {{QStringLiteral("Admit as attendee"),
                        [this, uid] { emit admitRequested(uid, false); }},
                       {QStringLiteral("Admit as speaker / guest"),
                        [this, uid] { emit admitRequested(uid, true); }}},
                      this);
    });
    line->addWidget(admit);
    return row;
}
