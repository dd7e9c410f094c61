/*
 * Stacks an app bar over a DocsTab, which receives the two file openers and the chat list
 * directly, so the page itself handles no clicks.
 */
#include "features/home/documents_page.h"

#include <QVBoxLayout>

#include "features/home/tabs/docs_tab.h"
#include "ui/app_bar.h"

DocumentsPage::DocumentsPage(const HomePages& pages, MyChatsFeed* chats, QWidget* parent)
    : QWidget(parent),
      docs_(new DocsTab(pages.openAttachment, pages.openImageGallery, chats, this)) {
    setObjectName(QStringLiteral("documents_page"));
    // A plain child widget paints no background, so what lies behind would show through.
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::AppBar(QStringLiteral("Docs"), this));
    column->addWidget(docs_, 1);
}
