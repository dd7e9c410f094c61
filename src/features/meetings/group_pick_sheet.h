#pragma once

#include <QList>
#include <QWidget>

#include "base/subscription.h"
#include "core/firestore/fs_chat.h"

class QVBoxLayout;

// The content of the "Send link to a group" sheet: my group chats as they arrive, one row
// each; a tap closes the sheet with that chat (its id).
class GroupPickSheet final : public QWidget {
    Q_OBJECT
public:
    explicit GroupPickSheet(QWidget* parent = nullptr);

    void setChats(const QList<FsChat>& chats);
    [[nodiscard]] const QList<FsChat>& groups() const { return groups_; }
    [[nodiscard]] static QString titleOf(const FsChat& chat);

private:
    QVBoxLayout* column_;
    QList<FsChat> groups_;
    base::Subscription chatsSub_;
};
