#pragma once

#include <QList>
#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>

#include "backend/local/result_doc.h"

namespace backend::local {

// A listened query's result, in order, kept in pieces of bounded size. A delivery hands the
// pieces out; a later change copies only a piece that someone still holds, so an unchanged
// piece stays one object from delivery to delivery and a change costs the same whatever the
// size of the result.
class ResultList final {
public:
    using Piece = std::shared_ptr<const QList<ResultDoc>>;
    static constexpr qsizetype kPieceSize = 64;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ResultDoc;
        using difference_type = std::ptrdiff_t;
        using pointer = const ResultDoc*;
        using reference = const ResultDoc&;

        const_iterator() = default;
        reference operator*() const { return (*pieces_)[piece_]->at(at_); }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++at_ == (*pieces_)[piece_]->size()) {
                ++piece_;
                at_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& o) const {
            return piece_ == o.piece_ && at_ == o.at_;
        }

    private:
        friend class ResultList;
        const_iterator(const QList<Piece>* pieces, qsizetype piece)
            : pieces_(pieces), piece_(piece) {}
        const QList<Piece>* pieces_ = nullptr;
        qsizetype piece_ = 0;
        qsizetype at_ = 0;
    };

    ResultList() = default;
    explicit ResultList(const QList<ResultDoc>& docs);

    [[nodiscard]] qsizetype size() const { return size_; }
    [[nodiscard]] bool isEmpty() const { return size_ == 0; }
    [[nodiscard]] const ResultDoc& last() const { return pieces_.last()->last(); }
    // None is empty.
    [[nodiscard]] const QList<Piece>& pieces() const { return pieces_; }
    [[nodiscard]] const_iterator begin() const { return {&pieces_, 0}; }
    [[nodiscard]] const_iterator end() const { return {&pieces_, pieces_.size()}; }
    [[nodiscard]] QList<ResultDoc> toList() const;

    // Inserts before the first document that `before` does not order ahead of `doc`.
    template <typename Before>
    void insertSorted(ResultDoc doc, Before before) {
        auto piece = std::partition_point(pieces_.begin(), pieces_.end(),
                                          [&](const Piece& p) { return before(p->last(), doc); });
        if (piece == pieces_.end()) {
            if (pieces_.isEmpty()) pieces_.append(std::make_shared<QList<ResultDoc>>());
            piece = std::prev(pieces_.end());
        }
        const qsizetype index = std::distance(pieces_.begin(), piece);
        const QList<ResultDoc>& docs = **piece;
        const qsizetype at = std::lower_bound(docs.begin(), docs.end(), doc, before) - docs.begin();
        insertAt(index, at, std::move(doc));
    }
    void removeLast();
    // Removes every document that `drop` answers true for.
    void removeIf(const std::function<bool(const ResultDoc&)>& drop);
    void clear();

private:
    QList<ResultDoc>& writable(qsizetype piece);
    void insertAt(qsizetype piece, qsizetype at, ResultDoc doc);
    void repackIfSparse();

    QList<Piece> pieces_;
    qsizetype size_ = 0;
};

}  // namespace backend::local
