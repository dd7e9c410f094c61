#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include "ui/glyphs.h"

class DeepLinkDirectory;
class QLabel;
class QStackedLayout;

// The page of a link from outside: it resolves the link once, after its first frame, and
// then leaves for the home screen (and the chat), or shows why it cannot with a way back.
class DeepLinkPage : public QWidget {
    Q_OBJECT
public:
    // The error shown; empty while resolving.
    [[nodiscard]] const QString& error() const { return error_; }

signals:
    void errorShown(const QString& error);

protected:
    DeepLinkPage(ui::Glyph errorIcon, QWidget* parent);

    void setError(const QString& error);
    [[nodiscard]] DeepLinkDirectory& directory() const { return directory_; }

private:
    DeepLinkDirectory& directory_;
    QStackedLayout* stack_;
    QLabel* errorText_;
    QString error_;
};

// "/u/:username": opens the direct chat with that user.
class DeepLinkUserHandler final : public DeepLinkPage {
    Q_OBJECT
public:
    explicit DeepLinkUserHandler(QString username, QWidget* parent = nullptr);

    // Trimmed, one leading "@" removed, lower case.
    [[nodiscard]] static QString normalise(const QString& username);

private:
    QCoro::Task<> resolve();

    const QString username_;
};

// "/g/:groupId": opens the group when the signed-in user is a member of it.
class DeepLinkGroupHandler final : public DeepLinkPage {
    Q_OBJECT
public:
    explicit DeepLinkGroupHandler(QString groupId, QWidget* parent = nullptr);

private:
    QCoro::Task<> resolve();

    const QString groupId_;
};
