#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "features/home/tabs/chat_tile.h"

class HomeServices;

// The chats tab's search: resolves every chat given (reading the peers of direct chats, all at
// once), then keeps the entries that match. A newer search replaces one still resolving. A peer
// that cannot be read leaves its chat without a peer, so a failing look-up never leaves the
// search waiting. Owned by the chats tab.
class ChatSearch final : public QObject {
    Q_OBJECT
public:
    explicit ChatSearch(QObject* parent = nullptr);

    void run(QList<FsChat> chats, std::optional<QString> me, QString query);
    // Drops a search still resolving; its results never arrive.
    void cancel();

    [[nodiscard]] bool isResolving() const { return resolving_; }
    [[nodiscard]] const QString& query() const { return query_; }
    [[nodiscard]] const QList<FilteredEntry>& results() const { return results_; }

    // One entry per chat, in the same order.
    [[nodiscard]] static QCoro::Task<QList<FilteredEntry>> resolve(HomeServices* services,
                                                                   QList<FsChat> chats,
                                                                   std::optional<QString> me,
                                                                   PhoneBookName nameFor);

signals:
    void resolvingChanged(bool resolving);
    void resultsChanged();

private:
    QCoro::Task<> search(QList<FsChat> chats, std::optional<QString> me, QString query,
                         quint64 generation);
    [[nodiscard]] static QCoro::Task<std::optional<FsUser>> peerOf(HomeServices* services,
                                                                   QString uid);
    void setResolving(bool resolving);

    HomeServices& services_;
    quint64 generation_ = 0;
    bool resolving_ = false;
    QString query_;
    QList<FilteredEntry> results_;
};
