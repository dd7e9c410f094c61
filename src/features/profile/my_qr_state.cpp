/*
 * Keeps the latest copy of the member's own record from a live stream and derives the card texts
 * from it on demand. Sharing and copying do nothing without a record; otherwise they start
 * detached coroutines that own their text, so a record that changes meanwhile does not alter it.
 */
#include "features/profile/my_qr_state.h"

#include <QPointer>

#include "backend/deployment.h"
#include "base/async.h"
#include "core/firestore/users_repo.h"
#include "features/profile/contact_card.h"
#include "platform/clipboard.h"
#include "platform/share_sheet.h"

MyQrState::MyQrState(QObject* parent) : QObject(parent) {}

void MyQrState::start() {
    // The callback holds a guarded pointer, so an event that arrives after this object's end is
    // dropped.
    QPointer<MyQrState> self(this);
    subscription_ = UsersRepo::instance().watchMe().listen(
        [self](const std::optional<FsUser>& user) {
            if (!self) return;
            self->me_ = user;
            emit self->changed();
        },
        [](std::exception_ptr) {});
}

QString MyQrState::vcard() const {
    return me_ ? ContactCard::vcard(*me_) : QString();
}

QString MyQrState::shareText() const {
    return me_ ? ContactCard::shareText(*me_, backend::Deployment::instance().webClientUrl())
               : QString();
}

void MyQrState::share() {
    if (!me_) return;
    base::runDetached(shareNow(shareText()), QStringLiteral("[profile] share card "));
}

void MyQrState::copyHandle() {
    if (!me_) return;
    base::runDetached(copyNow(QStringLiteral("@") + me_->username),
                      QStringLiteral("[profile] copy handle "));
}

// A message appears only when the text ended up on the clipboard, either because the share sheet
// reports so or through the copy below. Other outcomes stay silent.
QCoro::Task<> MyQrState::shareNow(QString text) {
    QPointer<MyQrState> self(this);
    bool copied = false;
    bool failed = false;
    try {
        copied = co_await platform::ShareSheet::instance().shareText(
                     text, QStringLiteral("My Zelqo contact")) ==
                 platform::ShareOutcome::copiedToClipboard;
    } catch (...) {
        failed = true;
    }
    // C++ does not allow co_await inside a catch handler, so the handler only sets a flag and the
    // copying happens here.
    if (failed) {
        co_await platform::Clipboard::instance().setText(text);
        copied = true;
    }
    if (self && copied) emit message(QStringLiteral("Copied to clipboard"));
}

QCoro::Task<> MyQrState::copyNow(QString handle) {
    QPointer<MyQrState> self(this);
    co_await platform::Clipboard::instance().setText(handle);
    if (self) emit message(QStringLiteral("Copied ") + handle);
}
