#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <functional>
#include <optional>

#include "core/firestore/fs_user.h"

class ListEntryButton;
class QAbstractButton;
class QLabel;

// The narrow layout's drawer: the logo, the entries of the overflow menu plus "Link a device",
// and the signed-in user's profile tile (read anew each time the drawer is built). Every
// entry closes the drawer first, then hands its value to the home screen.
class HomeDrawer final : public QWidget {
    Q_OBJECT
public:
    using OnEntry = std::function<void(const QString& value)>;

    explicit HomeDrawer(OnEntry onEntry, QWidget* parent = nullptr);

    // "docs", "announcements", "newGroup", "meeting", "starred", "linkDevice", "settings",
    // "profile".
    [[nodiscard]] ListEntryButton* entry(const QString& value) const;
    [[nodiscard]] QAbstractButton* profileTile() const { return profile_; }
    [[nodiscard]] QString profileTitle() const;
    [[nodiscard]] QString profileSubtitle() const;
    [[nodiscard]] QString profileLetter() const;
    [[nodiscard]] bool isLoaded() const { return loaded_; }

private:
    void choose(const QString& value);
    QCoro::Task<> loadMe();
    void showMe(const std::optional<FsUser>& me);

    OnEntry onEntry_;
    QList<ListEntryButton*> entries_;
    QAbstractButton* profile_;
    bool loaded_ = false;
};
