#pragma once

#include <QString>
#include <QWidget>

class PeerProfileState;
class QScrollArea;
namespace backend {
class Storage;
}
class QStackedLayout;
class QVBoxLayout;

// Another member's "Contact info" page: avatar, name and handle, Message / Audio / Video,
// about, phone and username (a long press copies), the offer to save the number, last seen
// and member since, the media shared in our direct chat and our common groups.
class PeerProfileScreen final : public QWidget {
    Q_OBJECT
public:
    explicit PeerProfileScreen(QString uid, QWidget* parent = nullptr);

    [[nodiscard]] PeerProfileState& state() { return *state_; }

private:
    void sync();
    void openChat(const QVariantMap& extra);

    PeerProfileState* state_;
    const backend::Storage& storage_;
    QStackedLayout* stack_;
    QScrollArea* scroll_;
    QWidget* body_;
    QVBoxLayout* column_;
};
