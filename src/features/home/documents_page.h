#pragma once

#include <QWidget>

#include "features/home/home_pages.h"

class DocsTab;
class MyChatsFeed;

// The page titled "Docs" that the home screen's menu and drawer push: its own app bar with the
// back button, and the documents list, which opens files by itself.
class DocumentsPage final : public QWidget {
    Q_OBJECT
public:
    // `chats`: the home screen's chat list, which outlives the page.
    explicit DocumentsPage(const HomePages& pages, MyChatsFeed* chats = nullptr,
                           QWidget* parent = nullptr);

    [[nodiscard]] DocsTab* docs() const { return docs_; }

private:
    DocsTab* docs_;
};
