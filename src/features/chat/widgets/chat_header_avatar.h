#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include "base/subscription.h"

class ChatAvatar;
class ChatServices;
namespace backend {
class DocumentSnapshot;
}

// The conversation header's 36-pixel avatar: a bookmark for a self chat; for a group the
// chat's "avatarUrl" (followed live) or a groups glyph; otherwise the picture of the first
// other member, or a person glyph.
class ChatHeaderAvatar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 36;

    ChatHeaderAvatar(QString chatId, QString myUid, QWidget* parent = nullptr);

    // The chat's type as far as it is known (an unknown type is drawn like a direct chat).
    void setKind(bool group, bool self);
    [[nodiscard]] ChatAvatar* avatar() const { return avatar_; }

    [[nodiscard]] QSize sizeHint() const override { return {kDiameter, kDiameter}; }

private:
    void follow();
    void onChat(const backend::DocumentSnapshot& snap);
    QCoro::Task<> showPeer(QString peerUid, quint64 generation);

    QString chatId_;
    QString myUid_;
    ChatServices& services_;
    ChatAvatar* avatar_;
    bool group_ = false;
    bool self_ = false;
    bool known_ = false;
    quint64 generation_ = 0;
    base::Subscription chatSub_;
};
