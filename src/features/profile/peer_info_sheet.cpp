/*
 * Shows a short view of one member, drawn from PeerProfileState and rebuilt whole by sync() at
 * each change. The buttons call into the state, whose signals come back as a rebuild, a snack bar
 * or, after a block, the closing of the sheet. Closing and the step to the full profile go through
 * the navigator found from this widget and do nothing when there is none. showPeerInfoSheet()
 * wraps the widget in a bottom sheet.
 */
#include "features/profile/peer_info_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "base/async.h"
#include "core/navigation/route_paths.h"
#include "features/chat/widgets/chat_avatar.h"
#include "features/profile/peer_profile_route_args.h"
#include "features/profile/peer_profile_state.h"
#include "theme/app_theme.h"
#include "ui/bottom_sheet.h"
#include "ui/button.h"
#include "ui/dialog.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

QLabel* line(const QString& text, int pixels, QWidget* parent, bool bold = false, bool grey = false,
             bool italic = false) {
    auto* l = new ui::PlainLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(pixels);
    if (bold) f.setWeight(QFont::Bold);
    f.setItalic(italic);
    l->setFont(f);
    if (grey) l->setStyleSheet(QStringLiteral("color: #888;"));
    return l;
}

}  // namespace

PeerInfoSheet::PeerInfoSheet(QString uid, QWidget* parent)
    : QWidget(parent),
      state_(new PeerProfileState(std::move(uid), this)),
      outer_(new QVBoxLayout(this)),
      content_(nullptr),
      column_(nullptr) {
    setObjectName(QStringLiteral("PeerInfoSheet"));
    // A QWidget subclass does not paint a style sheet background without this attribute, and the
    // rounded card would be missing.
    setAttribute(Qt::WA_StyledBackground);
    // Lightness runs from 0 for black to 255 for white, so the middle separates dark themes from
    // light ones.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // The id selector keeps background and radius to this widget; a bare rule would pass them on
    // to its children.
    setStyleSheet(QStringLiteral("#PeerInfoSheet { background: %1; border-radius: 22px; }")
                      .arg(dark ? QStringLiteral("#1e293b") : QStringLiteral("white")));
    outer_->setContentsMargins(0, 0, 0, 0);
    connect(state_, &PeerProfileState::changed, this, &PeerInfoSheet::sync);
    connect(state_, &PeerProfileState::message, this,
            [this](const QString& t) { ui::SnackBarHost::of(this).showMessage(t); });
    connect(state_, &PeerProfileState::blocked, this,
            [this](const QString& name) { close(QStringLiteral("Blocked ") + name); });
    state_->start(false);
    sync();
}

QString PeerInfoSheet::headline() const {
    // Without a contact name, a missing record and an empty number both end at the profile name.
    if (const std::optional<QString> contact = state_->contactName()) return *contact;
    const QString phone = state_->user() ? state_->user()->phoneE164 : QString();
    return phone.isEmpty() ? state_->profileName() : phone;
}

QString PeerInfoSheet::statusLine() const {
    // The contact test comes first, so the online state is shown for contacts only.
    if (!state_->contactName()) return QStringLiteral("Not a contact  •  No common groups");
    return state_->user() && state_->user()->isOnlineNow()
               ? QStringLiteral("Online now")
               : QStringLiteral("Tap to view full profile");
}

void PeerInfoSheet::close(const QString& then) {
    ui::Navigator* nav = ui::Navigator::of(this);
    if (!nav) return;
    // The message goes to the navigator's own snack bars, not to a host looked up from this sheet,
    // since the sheet is about to be popped.
    if (!then.isEmpty()) nav->snackBars().showMessage(then);
    nav->pop();
}

void PeerInfoSheet::sync() {
    // Built anew for each change.
    if (content_) {
        // deleteLater() waits for the event loop. Hiding takes the old content out of the layout
        // at once, so the two never show together.
        content_->hide();
        content_->deleteLater();  // a button of it may be the one being pressed
    }
    // The widgets below are created with the sheet as parent, but adding them to column_, directly
    // or through a row layout, moves them under content_. That is what lets the next rebuild
    // remove them all by deleting content_.
    content_ = new QWidget(this);
    outer_->addWidget(content_);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(20, 12, 20, 20);
    column_->setSpacing(6);
    // Loading is tested before the record, so that a missing record counts as a failure only once
    // loading is over.
    if (state_->isLoading()) {
        auto* box = new QWidget(this);
        // A fixed height keeps the sheet from shrinking to the size of the spinner.
        box->setFixedHeight(220);
        (new QVBoxLayout(box))->addWidget(new BusyIndicator(32, box), 0, Qt::AlignCenter);
        column_->addWidget(box);
        return;
    }
    if (!state_->user()) {
        auto* none =
            line(QStringLiteral("We couldn't load this user's profile."), 14, this, false, true);
        none->setFixedHeight(160);
        column_->addWidget(none);
        return;
    }
    // A reference into the state, good for this build only. Handlers that run later must capture
    // copies, as the one for the number does.
    const FsUser& peer = *state_->user();
    const bool known = state_->contactName().has_value();
    auto* avatar = new ChatAvatar(92, this);
    avatar->setColours(
        QColor(AppTheme::brand().red(), AppTheme::brand().green(), AppTheme::brand().blue(), 40),
        AppTheme::brand());
    avatar->setLetter(state_->monogram());
    avatar->setUrl(peer.avatarUrl.value_or(QString()));
    column_->addWidget(avatar, 0, Qt::AlignHCenter);
    column_->addWidget(line(headline(), 22, this, true));
    // For a peer who is not a contact the headline is already the number, so it is repeated only
    // under a contact name.
    if (known && !peer.phoneE164.isEmpty())
        column_->addWidget(line(peer.phoneE164, 14, this, false, true));
    column_->addWidget(
        line(QStringLiteral("~") + state_->profileName(), 14, this, false, true, true));
    column_->addWidget(line(statusLine(), 13, this, false, true));
    column_->addSpacing(10);

    auto* big = new QHBoxLayout;
    // One of the two buttons exists at a time. Unblocking acts at once, while blocking asks first
    // through confirmBlock(). Their enabled state is fixed when they are built, so it takes a
    // rebuild to change it.
    if (state_->isBlocked()) {
        auto* unblock = new ui::Button(QStringLiteral("Unblock"), ui::Button::Kind::Outlined, this);
        unblock->setObjectName(QStringLiteral("PeerUnblock"));
        unblock->setEnabled(!state_->isBusy());
        connect(unblock, &QAbstractButton::clicked, state_, &PeerProfileState::unblock);
        big->addWidget(unblock, 1);
    } else {
        auto* block = new ui::Button(QStringLiteral("Block"), ui::Button::Kind::Outlined, this);
        block->setObjectName(QStringLiteral("PeerBlock"));
        block->setAccent(ui::Style::current().danger);
        block->setEnabled(!state_->isBusy());
        connect(block, &QAbstractButton::clicked, this, [this] {
            base::runDetached(confirmBlock(), QStringLiteral("[peer] confirm block "));
        });
        big->addWidget(block, 1);
    }
    // A contact needs no Add button; the block button then stretches over the whole row.
    if (!known) {
        auto* add = new ui::Button(QStringLiteral("Add"), ui::Button::Kind::Filled, this);
        add->setEnabled(!state_->isBusy());
        connect(add, &QAbstractButton::clicked, this, [this] {
            state_->saveToContacts(QStringLiteral(
                "Couldn't open the contacts app. Number copied — paste it in Contacts to save."));
        });
        big->addWidget(add, 1);
    }
    column_->addLayout(big);

    auto* small = new QHBoxLayout;
    if (!peer.phoneE164.isEmpty()) {
        auto* copy = new ui::Button(QStringLiteral("Copy number"), ui::Button::Kind::Text, this);
        connect(copy, &QAbstractButton::clicked, this, [this, phone = peer.phoneE164] {
            state_->copy(phone, QStringLiteral("Number copied"));
        });
        small->addWidget(copy, 1);
    }
    auto* full = new ui::Button(QStringLiteral("Full profile"), ui::Button::Kind::Text, this);
    connect(full, &QAbstractButton::clicked, this, [this] {
        ui::Navigator* nav = ui::Navigator::of(this);
        if (!nav) return;
        // The arguments are made before the pop, because the sheet and its state may not outlast
        // it. After the pop only the locals nav and extra are used.
        const QVariantMap extra = PeerProfileRouteArgs{state_->uid()}.toExtra();
        nav->pop();
        (void)nav->push(route_paths::kPeerProfile, extra);
    });
    small->addWidget(full, 1);
    column_->addLayout(small);
}

QCoro::Task<> PeerInfoSheet::confirmBlock() {
    QPointer<PeerInfoSheet> self(this);
    // The state is tested and read before the dialog opens, and the question keeps its own copy of
    // the name.
    if (!state_->user() || state_->isBusy()) co_return;
    const FsUser peer = *state_->user();
    const QString name = peer.displayName.isEmpty() ? peer.phoneE164 : peer.displayName;
    const bool yes = co_await ui::Dialog::confirm(
        this, QStringLiteral("Block ") + name + u'?',
        QStringLiteral("Blocked users can no longer message you or see your last seen.\n"
                       "You can unblock from Settings → Blocked users."),
        QStringLiteral("Block"));
    // The sheet may have closed while the dialog was open, so self is tested before state_ is
    // used. A successful block closes the sheet through the blocked() signal.
    if (!self || !yes) co_return;
    state_->block();
}

QCoro::Task<> showPeerInfoSheet(QWidget* context, QString uid) {
    ui::SheetOptions options;
    options.fullHeight = true;
    // The sheet paints its own rounded background, and a transparent surround lets the corners
    // show.
    options.transparent = true;
    co_await ui::BottomSheet::show(context, new PeerInfoSheet(std::move(uid)), options);
}
