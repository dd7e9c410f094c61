/*
 * Changes go through writable(), which first copies a piece someone else holds; the caller then
 * splits the piece, shrinks it or drops it once empty. Dropping matters because last() and the
 * iterators read a piece without checking that it has documents. size_ is adjusted by hand at each
 * change.
 */
#include "backend/local/result_list.h"

namespace backend::local {

ResultList::ResultList(const QList<ResultDoc>& docs) : size_(docs.size()) {
    for (qsizetype i = 0; i < docs.size(); i += kPieceSize)
        pieces_.append(std::make_shared<QList<ResultDoc>>(docs.mid(i, kPieceSize)));
}

QList<ResultDoc> ResultList::toList() const {
    QList<ResultDoc> out;
    out.reserve(size_);
    for (const Piece& piece : pieces_) out.append(*piece);
    return out;
}

// Non-const indexing detaches pieces_ from a copy of the list, duplicating its pointers, so
// use_count() counts that copy's hold too.
QList<ResultDoc>& ResultList::writable(qsizetype piece) {
    // Every piece is made non-const here, so writing through it is sound once nobody else
    // holds it.
    if (pieces_[piece].use_count() > 1)
        pieces_[piece] = std::make_shared<QList<ResultDoc>>(*pieces_[piece]);
    return const_cast<QList<ResultDoc>&>(*pieces_[piece]);
}

void ResultList::insertAt(qsizetype piece, qsizetype at, ResultDoc doc) {
    QList<ResultDoc>& docs = writable(piece);
    docs.insert(at, std::move(doc));
    ++size_;
    // A 65th document splits the piece into 32 and 33, leaving both halves room to grow.
    if (docs.size() > kPieceSize) {
        const qsizetype half = docs.size() / 2;
        auto tail = std::make_shared<QList<ResultDoc>>(docs.mid(half));
        docs.resize(half);
        pieces_.insert(piece + 1, std::move(tail));
    }
}

void ResultList::removeLast() {
    QList<ResultDoc>& docs = writable(pieces_.size() - 1);
    docs.removeLast();
    --size_;
    if (docs.isEmpty()) pieces_.removeLast();
}

void ResultList::removeIf(const std::function<bool(const ResultDoc&)>& drop) {
    for (qsizetype p = 0; p < pieces_.size();) {
        const QList<ResultDoc>& docs = *pieces_[p];
        // Searching through the const piece first means one that loses nothing is never copied.
        const auto first = std::find_if(docs.begin(), docs.end(), drop);
        if (first == docs.end()) {
            ++p;
            continue;
        }
        const qsizetype from = first - docs.begin();
        QList<ResultDoc>& mine = writable(p);
        // Survivors slide down over the gaps: dropping 1 and 3 of five moves 2 and 4 into slots 1
        // and 2, so kept ends at 3.
        qsizetype kept = from;
        for (qsizetype i = from + 1; i < mine.size(); ++i) {
            if (drop(mine[i])) continue;
            mine[kept++] = std::move(mine[i]);
        }
        size_ -= mine.size() - kept;
        mine.resize(kept);
        if (mine.isEmpty())
            pieces_.removeAt(p);
        else
            ++p;
    }
    repackIfSparse();
}

// With 100 documents up to 4 pieces are tolerated; a fifth triggers the repack.
void ResultList::repackIfSparse() {
    // Removals leave pieces part-empty; past twice the pieces a full packing needs, pack anew.
    if (pieces_.size() <= 2 * (size_ / kPieceSize + 1)) return;
    *this = ResultList(toList());
}

void ResultList::clear() {
    pieces_.clear();
    size_ = 0;
}

}  // namespace backend::local
