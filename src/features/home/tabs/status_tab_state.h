#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "base/subscription.h"
#include "features/home/tabs/status_texts.h"

class HomeServices;
class UserLookups;

// The Status tab's data without widgets: the stories I may see grouped by author, my own
// record's picture and the authors' records. Owned by the tab; its end ends the listening.
class StatusTabState final : public QObject {
    Q_OBJECT
public:
    explicit StatusTabState(HomeServices& services, QObject* parent = nullptr);

    // Starts both listeners (once).
    void start();

    [[nodiscard]] bool delivered() const { return delivered_; }
    // The failure's text; empty while the stories are delivered.
    [[nodiscard]] const QString& error() const { return error_; }
    [[nodiscard]] const StatusTexts::Groups& groups() const { return groups_; }
    // Who was signed in when the stories were grouped.
    [[nodiscard]] const std::optional<QString>& me() const { return me_; }
    [[nodiscard]] const QString& myAvatarUrl() const { return myAvatarUrl_; }
    [[nodiscard]] UserLookups& authors() const { return *authors_; }
    // The stories of one author, none when the author has none now.
    [[nodiscard]] const StatusGroup* groupOf(const QString& authorId) const;

signals:
    void statusesChanged();
    void myAvatarChanged();
    void authorChanged(const QString& authorId);

private:
    HomeServices& services_;
    UserLookups* authors_;
    bool delivered_ = false;
    bool started_ = false;
    QString error_;
    StatusTexts::Groups groups_;
    std::optional<QString> me_;
    QString myAvatarUrl_;
    base::Subscription statusesSub_;
    base::Subscription meSub_;
};
