/*
 * Shows the published recordings as a stack of four pages (spinner, error text, empty notice and
 * scrolling list) and picks one of them from the state's view. The constructor builds the pages,
 * connects to the state's `changed` signal and only then starts it. Each good update rebuilds the
 * rows from the state's current sessions. A click on a row starts a detached coroutine that opens
 * the recording's address and reports a failure in a snack bar.
 */
#include "features/meetings/past_sessions_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "backend/deployment.h"
#include "base/async.h"
#include "features/events/outside_link.h"
#include "features/home/tabs/empty_state.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/clear_layout.h"
#include "ui/date_format.h"
#include "ui/divider.h"
#include "ui/glyph_view.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/scroll_column.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

// A title of at most two lines: a longer one ends the second line with "…" instead of being
// cut through the middle of a third.
class TwoLineTitle final : public QLabel {
public:
    TwoLineTitle(const QString& full, QWidget* parent)
        : QLabel(parent), full_(ui::shownText(full)) {
        setWordWrap(true);
        // Titles are data, so text that looks like markup must appear as typed.
        setTextFormat(Qt::PlainText);
        setText(full_);
    }

protected:
    // The cut depends on the width, so it is worked out again at each resize. It starts from full_
    // and not from the text on show, so a title that gets wider wins back the words it had lost.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const QString fitted = elided(full_, font(), width());
        // Setting a text can make the layout resize the label again; leaving an equal text alone
        // lets that settle.
        if (fitted != text()) setText(fitted);
    }

private:
    // Lays the text out line by line and returns it unchanged if it fits in two lines. Suppose the
    // second line starts at 20 and holds 18 characters of a text of 60: 20 + 18 = 38 is less than
    // 60, so the first 20 characters stay and everything from 20 on is elided to one line's width.
    static QString elided(const QString& text, const QFont& font, int width) {
        // Before the first real layout there is no width to wrap to, so the text stays whole.
        if (width <= 0) return text;
        QTextLayout layout(text, font);
        layout.beginLayout();
        QString out = text;
        for (int line = 0;; ++line) {
            QTextLine next = layout.createLine();
            if (!next.isValid()) break;
            next.setLineWidth(width);
            // Lines count from 0, so this tests the second line and whether text is left after it.
            if (line == 1 && next.textStart() + next.textLength() < text.size()) {
                out = text.left(next.textStart()) +
                      QFontMetrics(font).elidedText(text.mid(next.textStart()), Qt::ElideRight,
                                                    width);
                break;
            }
        }
        layout.endLayout();
        return out;
    }

    QString full_;
};

// The box is made without a parent; tile() hands it to the image view.
QWidget* thumbFallback() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("thumb_fallback"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(
        QStringLiteral("#thumb_fallback { background: rgba(0,112,97,40); border-radius: 8px; }"));
    auto* centre = new QVBoxLayout(box);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(new ui::GlyphView(ui::Glyph::Movie, 24, AppTheme::brand(), box), 0,
                      Qt::AlignCenter);
    return box;
}

// Both arguments are taken by value, because the coroutine can outlive the click that started it.
// The page may be gone by the time the system answers, so the pointer is checked before the snack
// bar is looked up through it.
QCoro::Task<> openSession(QPointer<QWidget> tile, QString url) {
    const bool opened = co_await OutsideLink::open(url);
    if (!opened && tile)
        ui::SnackBarHost::of(tile).showMessage(QStringLiteral("Couldn't open the video"));
}

}  // namespace

PastSessionsScreen::PastSessionsScreen(QWidget* parent)
    : QWidget(parent), state_(new PastSessionsState(this)) {
    setObjectName(QStringLiteral("past_sessions_screen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ui::AppBar(QStringLiteral("Meeting Library"), this));
    body_ = new QStackedWidget(this);
    column->addWidget(body_, 1);

    spinner_ = centredSpinner(body_);
    error_ = new ui::PlainLabel(body_);
    error_->setObjectName(QStringLiteral("library_error"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setMargin(24);
    QPalette grey = error_->palette();
    grey.setColor(QPalette::WindowText, ui::Style::secondaryText(palette()));
    error_->setPalette(grey);

    auto* empty = new EmptyState({ui::Glyph::VideoLibrary, std::nullopt, false, 56}, body_);
    empty->setObjectName(QStringLiteral("library_empty"));
    empty->setTexts(QStringLiteral("No published sessions yet"),
                    QStringLiteral("Recorded lectures appear here once the team publishes them."));
    empty_ = empty;

    const ui::ScrollColumn scroll = ui::ScrollColumn::make(body_, QMargins(0, 4, 0, 4), 0);
    list_ = scroll.column;
    listPage_ = scroll.area;

    body_->addWidget(spinner_);
    body_->addWidget(error_);
    body_->addWidget(empty_);
    body_->addWidget(listPage_);

    // Connected before start(), so an update that arrives during that call is not missed. All
    // pages and list_ must exist by now, because sync() uses them.
    connect(state_, &PastSessionsState::changed, this, &PastSessionsScreen::sync);
    state_->start();
}

std::optional<QUrl> PastSessionsScreen::thumbnailUrl(const FsPublishedSession& session) {
    // A missing id and an empty one are treated alike: there would be nothing to put between
    // "/vi/" and "/mqdefault.jpg".
    if (!session.videoId || session.videoId->isEmpty()) return std::nullopt;
    // The id comes from outside: it stays one path segment.
    return QUrl(backend::Deployment::instance().videoThumbnailHost() + QStringLiteral("/vi/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(*session.videoId)) +
                    QStringLiteral("/mqdefault.jpg"),
                QUrl::StrictMode);
}

QString PastSessionsScreen::dateText(const FsPublishedSession& session) {
    if (!session.publishedAt) return QStringLiteral("Published");
    return ui::DateFormat::format(*session.publishedAt, u"MMM d, yyyy");
}

void PastSessionsScreen::open(const FsPublishedSession& session) {
    // A recording without an address is still listed, but a click on it does nothing.
    if (!session.url) return;
    base::runDetached(openSession(QPointer<QWidget>(this), *session.url),
                      QStringLiteral("[library] open "));
}

// Runs on each change of the state. While it waits nothing is switched, and the stack goes on
// showing the spinner, which was the first page added.
void PastSessionsScreen::sync() {
    if (view() == View::Waiting) return;
    if (view() == View::Error) {
        error_->setText(state_->errorText());
        body_->setCurrentWidget(error_);
        return;
    }
    const QList<FsPublishedSession>& sessions = state_->sessions();
    // The rows, dividers and closing stretch of the last run go first, or each update would add a
    // second set below them.
    ui::clearLayout(list_);
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        // Dividers stand only between rows: three sessions get two.
        if (i > 0) {
            list_->addWidget(new ui::Divider(0, list_->parentWidget()));
        }
        list_->addWidget(tile(sessions[i]));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    list_->addStretch(1);
    body_->setCurrentWidget(view() == View::Empty ? empty_ : listPage_);
}

QWidget* PastSessionsScreen::tile(const FsPublishedSession& session) {
    auto* tile = new QPushButton(list_->parentWidget());
    tile->setObjectName(QStringLiteral("session_tile"));
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    // The height goes in the sheet: the application's button rule would otherwise hold the
    // tile to a button's height and cut the thumbnail.
    tile->setStyleSheet(
        QStringLiteral("QPushButton#session_tile { background: transparent; border: none;"
                       " border-radius: 0; padding: 0; min-height: 72px; }"
                       "QPushButton#session_tile:hover { background: rgba(128,128,128,30); }"));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto* thumb = new ui::NetworkImageView(tile);
    thumb->setFixedSize(88, 50);
    thumb->setRadius(8);
    thumb->setFit(ui::NetworkImageView::Fit::Cover);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With an address the fallback shows only if loading fails. Without one nothing is ever
    // loaded, so the fallback is the placeholder from the start.
    if (const std::optional<QUrl> url = thumbnailUrl(session)) {
        thumb->setErrorWidget(thumbFallback());
        thumb->setUrl(*url);
    } else {
        thumb->setPlaceholder(thumbFallback());
    }
    row->addWidget(thumb);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TwoLineTitle(session.displayTitle(), tile);
    title->setObjectName(QStringLiteral("session_title"));
    title->setFont(ui::Style::font(14, QFont::Bold));
    // Must follow setFont(), since the cap is measured with the title's own font: a line spacing
    // of 20 gives 20 * 2 + 2 = 42.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    auto* date = new ui::PlainLabel(dateText(session), tile);
    date->setObjectName(QStringLiteral("session_date"));
    date->setFont(ui::Style::font(12));
    date->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                            .arg(ui::Style::secondaryText(palette()).name()));
    date->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(date);
    row->addLayout(texts, 1);
    row->addWidget(new ui::GlyphView(ui::Glyph::Play, 28, AppTheme::brand(), tile));
    // The lambda keeps its own copy of the session, because the reference points into a list that
    // the next update replaces.
    connect(tile, &QPushButton::clicked, this, [this, session] { open(session); });
    return tile;
}
