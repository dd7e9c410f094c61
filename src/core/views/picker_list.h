#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractListModel>
#include <QImage>
#include <QSet>
#include <QStyledItemDelegate>

#include "core/picker/contact_picker_model.h"

// The rows of the colleague picker as a list model. A new set of rows with the same people in
// the same order only repaints the rows that changed; the avatars load through the image cache.
class PickerListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, AvatarRole };

    explicit PickerListModel(QObject* parent = nullptr);

    void setRows(const QList<PickerRow>& rows);
    [[nodiscard]] const QList<PickerRow>& rows() const { return rows_; }
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    [[nodiscard]] QCoro::Task<> loadAvatar(QString url);
    void avatarArrived(const QString& url);

    QList<PickerRow> rows_;
    mutable QSet<QString> requested_;
};

// Paints one picker row: avatar, title with an "Already in" tag, second line, and the check
// mark, empty circle or chevron at the end.
class PickerRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;

    PickerRowDelegate(bool multiSelect, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    bool multiSelect_;
};
