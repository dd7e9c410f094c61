/*
 * Shows the pages for user links and group links, and turns the link into an open chat.
 * DeepLinkPage holds two views, a busy indicator and an error text with a way back to the chats.
 * Both handlers start their resolve coroutine after the first frame; it checks the link text,
 * looks it up in the directory and then either leaves the page through the navigator or calls
 * setError. The page may be gone after a co_await, so resolve checks self before it touches a
 * member.
 */
#include "routes/deep_link_handlers.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/firestore/firestore_paths.h"
#include "core/navigation/route_paths.h"
#include "features/chat/chat_route_args.h"
#include "routes/deep_link_directory.h"
#include "ui/button.h"
#include "ui/first_frame.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/plain_text.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kIconSize = 56;
const QColor kGrey(0x8A, 0x8A, 0x8A);

class ErrorIcon final : public QWidget {
public:
    ErrorIcon(ui::Glyph icon, QWidget* parent) : QWidget(parent), icon_(icon) {
        setFixedSize(kIconSize, kIconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ui::Glyphs::paint(p, icon_, QRectF(rect()), kGrey);
    }

private:
    ui::Glyph icon_;
};

// The first name that isn't empty wins: phone-book name, phone number, display name, then the "@"
// name. A user saved as "Ann" shows as "Ann" even when the account has another display name;
// linkName stands in when the account has no username.
QString userChatTitle(const LinkedUser& user, const QString& linkName,
                      const DeepLinkDirectory& directory) {
    if (const auto saved = directory.contactNameFor(user.phoneE164); saved && !saved->isEmpty())
        return *saved;
    if (!user.phoneE164.isEmpty()) return user.phoneE164;
    if (!user.displayName.isEmpty()) return user.displayName;
    return u'@' + (user.username.isEmpty() ? linkName : user.username);
}

std::optional<QString> titleOf(const LinkedChat& chat) {
    // A title of blanks counts as none, so that callers can put in their own words; a real title
    // is returned untrimmed.
    if (chat.title && !chat.title->trimmed().isEmpty()) return chat.title;
    return std::nullopt;
}

}  // namespace

DeepLinkPage::DeepLinkPage(ui::Glyph errorIcon, QWidget* parent)
    : QWidget(parent), directory_(DeepLinkDirectory::instance()) {
    setAutoFillBackground(true);
    stack_ = new QStackedLayout(this);

    // Added first, so it is index 0 and the view QStackedLayout shows until setError switches to
    // index 1.
    auto* busy = new QWidget(this);
    auto* busyColumn = new QVBoxLayout(busy);
    busyColumn->addWidget(new BusyIndicator(36, busy), 0, Qt::AlignCenter);
    stack_->addWidget(busy);

    auto* failed = new QWidget(this);
    auto* column = new QVBoxLayout(failed);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new ErrorIcon(errorIcon, failed), 0, Qt::AlignCenter);
    errorText_ = new ui::PlainLabel(failed);
    errorText_->setObjectName(QStringLiteral("deep_link_error"));
    errorText_->setFont(ui::Style::font(14));
    errorText_->setAlignment(Qt::AlignCenter);
    errorText_->setWordWrap(true);
    QPalette grey = errorText_->palette();
    grey.setColor(QPalette::WindowText, kGrey);
    errorText_->setPalette(grey);
    column->addWidget(errorText_);
    auto* back = new ui::Button(QStringLiteral("Back to chats"), ui::Button::Kind::Filled, failed);
    back->setObjectName(QStringLiteral("deep_link_back"));
    connect(back, &QAbstractButton::clicked, this,
            [this] { ui::Navigator::require(this).go(route_paths::kHome); });
    column->addWidget(back, 0, Qt::AlignCenter);
    column->addStretch(1);
    stack_->addWidget(failed);
}

// Switches from the busy view to the error view. Nothing switches back, so a handler calls it when
// it gives up on the link.
void DeepLinkPage::setError(const QString& error) {
    if (!error_.isEmpty()) return;  // set at most once
    error_ = error;
    errorText_->setText(error);
    stack_->setCurrentIndex(1);
    emit errorShown(error);
}

DeepLinkUserHandler::DeepLinkUserHandler(QString username, QWidget* parent)
    : DeepLinkPage(ui::Glyph::PersonOff, parent), username_(std::move(username)) {
    setObjectName(QStringLiteral("deep_link_user"));
    // The page gets its first frame, with the busy indicator, before the lookup starts. Nobody
    // awaits resolve, hence runDetached.
    ui::FirstFrame::after(this,
                          [this] { base::runDetached(resolve(), QStringLiteral("[deep-link] ")); });
}

QString DeepLinkUserHandler::normalise(const QString& username) {
    // " @Anna " becomes "anna". One "@" is dropped, so "@@anna" becomes "@anna".
    QString name = username.trimmed();
    if (name.startsWith(u'@')) name.remove(0, 1);
    return name.toLower();
}

QCoro::Task<> DeepLinkUserHandler::resolve() {
    // Becomes null when the page is destroyed, which can happen during a co_await; `this` must not
    // be used then.
    QPointer<DeepLinkUserHandler> self(this);
    const QString name = normalise(username_);
    if (name.isEmpty()) {
        setError(QStringLiteral("No username in that link."));
        co_return;
    }
    const QString notFound = u'@' + name + QStringLiteral(" isn't on Zelqo yet.");
    // A name that cannot be a document id names nobody.
    if (!FirestorePaths::isValidId(name)) {
        setError(notFound);
        co_return;
    }
    DeepLinkDirectory& links = directory();
    try {
        const std::optional<LinkedUser> user = co_await links.fetchByUsername(name);
        if (!self) co_return;
        if (!user) {
            setError(notFound);
            co_return;
        }
        // This may create a chat, so it runs after the user has been found.
        const QString chatId = co_await links.createOrGetDirect(user->uid);
        if (!self) co_return;
        QPointer<ui::Navigator> nav = ui::Navigator::of(this);
        // Without a navigator there is nowhere to open the chat, and resolve ends quietly.
        if (!nav) co_return;
        ChatRouteArgs chat;
        chat.chatId = chatId;
        chat.title = userChatTitle(*user, name, links);
        chat.subtitle =
            user->onlineNow ? QStringLiteral("online") : QStringLiteral("last seen recently");
        // Home goes first so that the chat lies on top of it, not on this page. go may remove this
        // page, so what follows uses nav and locals alone.
        nav->go(route_paths::kHome);
        nav->push(route_paths::kChat, chat.toExtra());
    } catch (const std::exception& e) {
        // The failure may arrive after the page is gone, and then there is no view left to show it
        // in.
        if (self) setError(QStringLiteral("Could not open chat: ") + failureWords(e));
    }
}

DeepLinkGroupHandler::DeepLinkGroupHandler(QString groupId, QWidget* parent)
    : DeepLinkPage(ui::Glyph::Group, parent), groupId_(std::move(groupId)) {
    setObjectName(QStringLiteral("deep_link_group"));
    ui::FirstFrame::after(this,
                          [this] { base::runDetached(resolve(), QStringLiteral("[deep-link] ")); });
}

QCoro::Task<> DeepLinkGroupHandler::resolve() {
    QPointer<DeepLinkGroupHandler> self(this);
    // Blanks are trimmed for this test alone: the id is looked up as it came, with its case kept,
    // unlike a username.
    if (groupId_.trimmed().isEmpty()) {
        setError(QStringLiteral("No group id in that link."));
        co_return;
    }
    const QString broken = QStringLiteral("That group link is broken or the group was deleted.");
    // An id that cannot be a document id names no chat.
    if (!FirestorePaths::isValidId(groupId_)) {
        setError(broken);
        co_return;
    }
    DeepLinkDirectory& links = directory();
    try {
        const std::optional<LinkedChat> chat = co_await links.getChat(groupId_);
        if (!self) co_return;
        if (!chat) {
            setError(broken);
            co_return;
        }
        QPointer<ui::Navigator> nav = ui::Navigator::of(this);
        if (!nav) co_return;
        const std::optional<QString> me = links.currentUid();
        const std::optional<QString> title = titleOf(*chat);
        // Members get the chat; others, and a visitor without a current uid, get a message that
        // names the group.
        if (me && chat->memberIds.contains(*me)) {
            ChatRouteArgs open;
            open.chatId = chat->id;
            open.title = title.value_or(QStringLiteral("Group"));
            open.subtitle = QStringLiteral("%1 members").arg(chat->memberIds.size());
            nav->go(route_paths::kHome);
            nav->push(route_paths::kChat, open.toExtra());
        } else {
            nav->go(route_paths::kHome);
            // Shown by the navigator's own snack bars, because this page has just been left for
            // Home.
            nav->snackBars().showMessage(QStringLiteral("Ask a group admin to add you to \"%1\"")
                                             .arg(title.value_or(QStringLiteral("this group"))));
        }
    } catch (const std::exception& e) {
        if (self) setError(QStringLiteral("Could not open group: ") + failureWords(e));
    }
}
