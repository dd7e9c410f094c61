#pragma once

#include <QStyledItemDelegate>

#include "core/firestore/fs_message.h"
#include "features/home/tabs/keyed_list_model.h"

class DocsState;
class RowImages;
class UserLookups;

using DocListModel = KeyedListModel<FsMessage>;

// Paints one document row: the thumbnail or the kind icon, the name with the search match
// drawn apart, the chat, sender and size, and the share and open-in-chat buttons.
class DocRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;
    static constexpr int kLeadingSize = 44;
    static constexpr int kDividerIndent = 76;
    static constexpr int kTrailingWidth = 96;

    DocRowDelegate(const DocListModel* model, const DocsState* state, RowImages* images,
                   UserLookups* senders, QObject* parent = nullptr);

    [[nodiscard]] static QRect shareButton(const QRect& row);
    [[nodiscard]] static QRect openButton(const QRect& row);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    const DocListModel* model_;
    const DocsState* state_;
    RowImages* images_;
    UserLookups* senders_;
};
