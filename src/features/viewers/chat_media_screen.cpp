#include "features/viewers/chat_media_screen.h"

#include <QLabel>
#include <QLocale>
#include <QStackedWidget>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/viewers/attachment_viewer.h"
#include "features/viewers/chat_media_state.h"
#include "features/viewers/media_grid.h"
#include "features/viewers/media_row_list.h"
#include "platform/url_launcher.h"
#include "ui/app_bar.h"
#include "ui/date_format.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "widgets/busy_indicator.h"

namespace {

constexpr int kEmptyMargin = 32;
const QStringList kEmptyTexts{QStringLiteral("No photos or videos shared in this chat yet."),
                              QStringLiteral("No shared links in this chat yet."),
                              QStringLiteral("No documents shared in this chat yet.")};

QString when(const FsMessage& m) {
    return ui::DateFormat::format(m.createdAt, u"MMM d, yyyy · HH:mm");
}

ui::Glyph docIcon(FsMsgType type) {
    if (type == FsMsgType::Audio) return ui::Glyph::AudioTrack;
    if (type == FsMsgType::Dicom) return ui::Glyph::MedicalInfo;
    return ui::Glyph::File;
}

QLabel* emptyLabel(const QString& text, QWidget* parent) {
    auto* label = new ui::PlainLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setContentsMargins(kEmptyMargin, kEmptyMargin, kEmptyMargin, kEmptyMargin);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setFont(ui::Style::font(14));
    return label;
}

}  // namespace

ChatMediaScreen::ChatMediaScreen(QString chatId, QString title, QWidget* parent)
    : QWidget(parent),
      state_(new ChatMediaState(std::move(chatId), this)),
      tabs_(new QTabBar(this)),
      pages_(new QStackedWidget(this)),
      grid_(new MediaGrid(this)),
      links_(new MediaRowList(this)),
      docs_(new MediaRowList(this)) {
    setObjectName(QStringLiteral("chat_media_screen"));
    setAutoFillBackground(true);
    auto* bar = new ui::AppBar(QStringLiteral("Media · ") + title, this);
    for (const char* label : {"Media", "Links", "Docs"}) tabs_->addTab(QString::fromLatin1(label));
    tabs_->setExpanding(true);
    tabs_->setDrawBase(false);

    auto* spinnerBox = new QWidget(this);
    auto* spinnerColumn = new QVBoxLayout(spinnerBox);
    spinnerColumn->addWidget(new BusyIndicator(36, spinnerBox), 0, Qt::AlignCenter);
    pages_->addWidget(spinnerBox);
    const QList<QWidget*> lists{grid_, links_, docs_};
    for (int i = 0; i < lists.size(); ++i) {
        auto* body = new QStackedWidget(pages_);
        body->addWidget(lists[i]);
        QLabel* empty = emptyLabel(kEmptyTexts[i], body);
        body->addWidget(empty);
        empties_.append(empty);
        tabBodies_.append(body);
        pages_->addWidget(body);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(tabs_);
    column->addWidget(pages_, 1);

    connect(tabs_, &QTabBar::currentChanged, this, &ChatMediaScreen::sync);
    connect(state_, &ChatMediaState::changed, this, &ChatMediaScreen::sync);
    connect(links_, &MediaRowList::activated, this, &ChatMediaScreen::openLink);
    connect(docs_, &MediaRowList::activated, this, &ChatMediaScreen::openDoc);
    connect(grid_, &MediaGrid::activated, this, &ChatMediaScreen::openMedia);
    state_->start();
    sync();
}

bool ChatMediaScreen::isLoading() const {
    return !state_->loaded();
}

QString ChatMediaScreen::emptyText(int tab) const {
    const QStackedWidget* body = tabBodies_.value(tab);
    return body && body->currentIndex() == 1 ? empties_[tab]->text() : QString();
}

void ChatMediaScreen::sync() {
    if (!state_->loaded()) {
        pages_->setCurrentIndex(0);
        return;
    }
    const ChatMediaLists& lists = state_->lists();
    grid_->setMessages(lists.media);
    QList<MediaRowList::Row> linkRows;
    for (const FsMessage& m : lists.links) {
        linkRows.append(
            {ui::Glyph::Link, ChatMediaLists::firstLink(m.body.value_or(QString())), when(m)});
    }
    links_->setRows(linkRows);
    QList<MediaRowList::Row> docRows;
    for (const FsMessage& m : lists.docs) {
        docRows.append(
            {docIcon(m.type), m.attachmentName.value_or(QStringLiteral("Document")), when(m)});
    }
    docs_->setRows(docRows);
    const int counts[] = {int(lists.media.size()), int(lists.links.size()), int(lists.docs.size())};
    for (int i = 0; i < tabBodies_.size(); ++i)
        tabBodies_[i]->setCurrentIndex(counts[i] == 0 ? 1 : 0);
    pages_->setCurrentIndex(1 + tabs_->currentIndex());
}

void ChatMediaScreen::openLink(int row) {
    const QList<FsMessage>& links = state_->lists().links;
    if (row < 0 || row >= links.size()) return;
    const QUrl url(ChatMediaLists::firstLink(links[row].body.value_or(QString())));
    // A link that cannot be opened is not reported.
    base::runDetached(platform::UrlLauncher::instance().open(url, platform::LinkKind::web),
                      QString());
}

void ChatMediaScreen::openDoc(int row) {
    const QList<FsMessage>& docs = state_->lists().docs;
    if (row < 0 || row >= docs.size()) return;
    if (docs[row].attachmentUrl.value_or(QString()).isEmpty()) return;
    // The program's own viewer, as from the conversation; it offers the outside one itself.
    base::runDetached(attachment_viewer::openAttachment(this, docs[row]),
                      QStringLiteral("[media] open "));
}

void ChatMediaScreen::openMedia(int index) {
    const QList<FsMessage>& media = state_->lists().media;
    if (index < 0 || index >= media.size()) return;
    const FsMessage& tapped = media[index];
    if (tapped.attachmentUrl.value_or(QString()).isEmpty()) return;  // still uploading
    if (tapped.type == FsMsgType::Image)
        base::runDetached(attachment_viewer::openImageGallery(this, media, tapped),
                          QStringLiteral("[media] gallery "));
    else
        base::runDetached(attachment_viewer::openAttachment(this, tapped),
                          QStringLiteral("[media] open "));
}
