#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <functional>

#include "core/firestore/fs_message.h"
#include "features/home/tabs/docs_row_delegate.h"
#include "features/home/tabs/docs_texts.h"

class DocsState;
class MyChatsFeed;
class EmptyState;
class QAbstractButton;
class QListView;
class QStackedWidget;
class RowImages;
class UserLookups;

namespace ui {
class SearchField;
}

// The body of the documents page: the attachments of my chats' newest messages, newest first,
// with a search field and a filter by kind. A tap opens the attachment in its viewer; each
// row can share its link or open its chat.
class DocsTab final : public QWidget {
    Q_OBJECT
public:
    using OpenAttachment = std::function<void(QWidget* context, const FsMessage& message)>;
    using OpenGallery = std::function<void(QWidget* context, const QList<FsMessage>& shown,
                                           const FsMessage& tapped)>;

    // `chats`: the home screen's chat list; without it the tab follows the list itself.
    DocsTab(OpenAttachment openAttachment, OpenGallery openGallery, MyChatsFeed* chats = nullptr,
            QWidget* parent = nullptr);

    [[nodiscard]] DocsState& state() const { return *state_; }
    [[nodiscard]] const DocListModel& model() const { return *model_; }
    [[nodiscard]] QListView* list() const { return list_; }
    [[nodiscard]] EmptyState* emptyState() const { return empty_; }
    [[nodiscard]] ui::SearchField* searchField() const { return searchField_; }
    [[nodiscard]] QAbstractButton* chip(DocFilter filter) const;
    [[nodiscard]] bool showsEmptyState() const;

    void tapRow(int row);
    QCoro::Task<> shareDoc(FsMessage message);
    void openInChat(const FsMessage& message);

private:
    void rebuild();
    void showSnack(const QString& text);

    OpenAttachment openAttachment_;
    OpenGallery openGallery_;
    DocsState* state_;
    DocListModel* model_;
    ui::SearchField* searchField_;
    QList<QAbstractButton*> chips_;
    QStackedWidget* stack_;
    QListView* list_;
    EmptyState* empty_;
    RowImages* images_;
    UserLookups* senders_;
};
