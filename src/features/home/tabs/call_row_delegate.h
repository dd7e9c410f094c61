#pragma once

#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "core/firestore/fs_call.h"
#include "core/firestore/fs_chat.h"
#include "features/home/tabs/keyed_list_model.h"

class ContactBook;
class RowImages;
class UserLookups;

namespace base {
class Clock;
}

using CallListModel = KeyedListModel<FsCall>;

// Paints one call of the log: avatar or group icon, the name in red when missed, the
// direction and time, and the call-back button.
class CallRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    using ChatOf = std::function<std::optional<FsChat>(const QString& chatId)>;
    using Me = std::function<std::optional<QString>()>;

    CallRowDelegate(const CallListModel* model, UserLookups* peers, RowImages* images,
                    ChatOf chatOf, Me me, QObject* parent = nullptr);

    [[nodiscard]] static QRect callButton(const QRect& row);
    // The second line as a row `rowWidth` wide shows it: what does not fit is cut from the
    // middle, never the time at its end.
    [[nodiscard]] static QString fittedSubtitle(const QString& subtitle, const QString& when,
                                                int rowWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    const CallListModel* model_;
    UserLookups* peers_;
    RowImages* images_;
    ChatOf chatOf_;
    Me me_;
    // What the rows are painted with, taken once from the environment the list is made in.
    const ContactBook& book_;
    const base::Clock& clock_;
};
