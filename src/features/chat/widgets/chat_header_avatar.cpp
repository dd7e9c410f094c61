#include "features/chat/widgets/chat_header_avatar.h"

#include <QPointer>
#include <QVBoxLayout>

#include "backend/snapshots.h"
#include "base/async.h"
#include "core/firestore/firestore_paths.h"
#include "features/chat/chat_services.h"
#include "features/chat/widgets/chat_avatar.h"

ChatHeaderAvatar::ChatHeaderAvatar(QString chatId, QString myUid, QWidget* parent)
    : QWidget(parent),
      chatId_(std::move(chatId)),
      myUid_(std::move(myUid)),
      services_(ChatServices::instance()),
      avatar_(new ChatAvatar(kDiameter, this)) {
    setFixedSize(kDiameter, kDiameter);
    avatar_->setColours(QColor(255, 255, 255, 56), Qt::white);
    avatar_->setIcon(ui::Glyph::Avatar);
    follow();
}

void ChatHeaderAvatar::setKind(bool group, bool self) {
    if (known_ && group == group_ && self == self_) return;
    known_ = true;
    group_ = group;
    self_ = self;
    follow();
}

void ChatHeaderAvatar::follow() {
    ++generation_;
    chatSub_.cancel();
    if (self_) {
        avatar_->setUrl(QString());
        avatar_->setIcon(ui::Glyph::Bookmark);
        return;
    }
    chatSub_ = FirestorePaths::current().chat(chatId_).listen(
        [this](const backend::DocumentSnapshot& snap) { onChat(snap); }, [](std::exception_ptr) {});
}

void ChatHeaderAvatar::onChat(const backend::DocumentSnapshot& snap) {
    const quint64 generation = ++generation_;
    if (group_) {
        const QString url =
            snap.get(QStringLiteral("avatarUrl")).asString().value_or(QString()).trimmed();
        avatar_->setIcon(ui::Glyph::Groups);
        avatar_->setUrl(url);
        return;
    }
    QString peer;
    if (const backend::Array* ids = snap.get(QStringLiteral("memberIds")).asArray()) {
        for (const backend::Value& v : *ids) {
            const QString uid = v.asString().value_or(QString());
            if (!uid.isEmpty() && uid != myUid_) {
                peer = uid;
                break;
            }
        }
    }
    avatar_->setIcon(ui::Glyph::Avatar);
    if (peer.isEmpty()) {
        avatar_->setUrl(QString());
        return;
    }
    base::runDetached(showPeer(peer, generation), QStringLiteral("[chat] header avatar "));
}

QCoro::Task<> ChatHeaderAvatar::showPeer(QString peerUid, quint64 generation) {
    QPointer<ChatHeaderAvatar> self(this);
    std::optional<FsUser> user;
    try {
        user = co_await services_.fetchUser(peerUid);
    } catch (const std::exception&) {
        co_return;
    }
    if (!self || generation != generation_) co_return;
    avatar_->setUrl(user && user->avatarUrl ? *user->avatarUrl : QString());
}
