#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

// A list model of rows keyed by document id. A new list of rows only removes, moves, inserts
// and updates the rows that differ, so a view keeps its scroll position and selection and
// repaints one row when one row changed. Subclasses answer data() from rowAt().
template <typename Row>
class KeyedListModel : public QAbstractListModel {
public:
    using KeyOf = std::function<QString(const Row&)>;

    explicit KeyedListModel(KeyOf keyOf, QObject* parent = nullptr)
        : QAbstractListModel(parent), keyOf_(std::move(keyOf)) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || role != Qt::DisplayRole) return {};
        return keyOf_(rows_[static_cast<size_t>(index.row())]);
    }

    [[nodiscard]] const Row& rowAt(int row) const { return rows_[static_cast<size_t>(row)]; }
    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
    [[nodiscard]] QString keyAt(int row) const { return keyOf_(rowAt(row)); }
    // -1 when no row has the key.
    [[nodiscard]] int rowOf(const QString& key) const {
        for (int i = 0; i < rowCount(); ++i)
            if (keyOf_(rows_[static_cast<size_t>(i)]) == key) return i;
        return -1;
    }

    // Brings the model to `next`, row by row.
    void setRows(std::vector<Row> next) {
        QSet<QString> nextKeys;
        for (const Row& r : next) nextKeys.insert(keyOf_(r));
        int survivors = 0;
        for (const Row& r : rows_) survivors += nextKeys.contains(keyOf_(r)) ? 1 : 0;
        // When most rows go (a new filter), one reset is cheaper than hundreds of removals.
        if (rows_.size() > 16 && survivors * 2 < static_cast<int>(rows_.size())) {
            beginResetModel();
            rows_ = std::move(next);
            endResetModel();
            return;
        }
        for (int i = rowCount() - 1; i >= 0;) {
            if (nextKeys.contains(keyAt(i))) {
                --i;
                continue;
            }
            int first = i;
            while (first > 0 && !nextKeys.contains(keyAt(first - 1))) --first;
            beginRemoveRows({}, first, i);
            rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
            endRemoveRows();
            i = first - 1;
        }
        QSet<QString> present;
        for (const Row& r : rows_) present.insert(keyOf_(r));
        for (int i = 0; i < static_cast<int>(next.size()); ++i) {
            const QString key = keyOf_(next[static_cast<size_t>(i)]);
            if (i < rowCount() && keyAt(i) == key) {
                replaceAt(i, std::move(next[static_cast<size_t>(i)]));
                continue;
            }
            if (present.contains(key)) {
                int from = i + 1;
                while (keyAt(from) != key) ++from;
                beginMoveRows({}, from, from, {}, i);
                Row moved = std::move(rows_[static_cast<size_t>(from)]);
                rows_.erase(rows_.begin() + from);
                rows_.insert(rows_.begin() + i, std::move(moved));
                endMoveRows();
                replaceAt(i, std::move(next[static_cast<size_t>(i)]));
                continue;
            }
            beginInsertRows({}, i, i);
            rows_.insert(rows_.begin() + i, std::move(next[static_cast<size_t>(i)]));
            endInsertRows();
            present.insert(key);
        }
    }

    // Tells the views that the rows for which `pick` holds changed (something they show
    // besides the row itself: a looked-up name, a count).
    void touchRows(const std::function<bool(const Row&)>& pick) {
        for (int i = 0; i < rowCount(); ++i) {
            if (pick(rowAt(i))) emit dataChanged(index(i), index(i));
        }
    }
    void touchAll() {
        if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    }

private:
    void replaceAt(int i, Row row) {
        if (rows_[static_cast<size_t>(i)] == row) return;
        rows_[static_cast<size_t>(i)] = std::move(row);
        emit dataChanged(index(i), index(i));
    }

    KeyOf keyOf_;
    std::vector<Row> rows_;
};
