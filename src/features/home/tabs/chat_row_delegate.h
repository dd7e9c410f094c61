#pragma once

#include <QStyledItemDelegate>

class ChatListModel;
class ContactBook;
class RowImages;

namespace base {
class Clock;
}

// Paints one row of the chats list: the avatar (with the online dot), the title and last
// message with the search match drawn apart, the time and the unread count.
class ChatRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    static constexpr int kAvatarSize = 52;
    static constexpr int kDividerIndent = 80;

    ChatRowDelegate(const ChatListModel* model, RowImages* images, QObject* parent = nullptr);

    void setSearch(const QString& search) { search_ = search; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    const ChatListModel* model_;
    RowImages* images_;
    // What the rows are painted with, taken once from the environment the list is made in.
    const ContactBook& book_;
    const base::Clock& clock_;
    QString search_;
};
