/*
 * Lays out one event as a scrolling page, built once in the constructor from the screen's own copy
 * of the event. Title and time are always there; banner, notice, venue, description and the
 * buttons are left out when their value is missing or empty. The in-app button pushes a lobby path
 * on the navigator, while the other two hand their address to OutsideLink as a detached task.
 */
#include "features/events/event_detail_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "base/async.h"
#include "features/events/outside_link.h"
#include "features/meetings/meeting_link.h"
#include "theme/app_theme.h"
#include "ui/app_bar.h"
#include "ui/button.h"
#include "ui/date_format.h"
#include "ui/glyph_view.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/network_image_view.h"
#include "ui/plain_text.h"
#include "ui/scroll_column.h"
#include "ui/style.h"

namespace {

// An optional can hold an empty string, which counts as missing here. After a true result the
// value may be dereferenced.
bool filled(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

// The banner fills the width at 16:9.
class BannerBox final : public QWidget {
public:
    explicit BannerBox(const QString& url, QWidget* parent)
        : QWidget(parent), image_(new ui::NetworkImageView(this)) {
        auto* fallback = new QWidget;
        // A plain QWidget doesn't paint its Window colour by itself; without this the tint would
        // not show.
        fallback->setAutoFillBackground(true);
        QPalette tint = fallback->palette();
        tint.setColor(QPalette::Window, QColor(0, 0x70, 0x61, 36));
        fallback->setPalette(tint);
        auto* box = new QVBoxLayout(fallback);
        box->addWidget(new ui::GlyphView(ui::Glyph::Event, 64, AppTheme::brand(), fallback), 0,
                       Qt::AlignCenter);
        // The fallback and the fit are set before the address, so they are in place when loading
        // begins.
        image_->setErrorWidget(fallback);
        image_->setFit(ui::NetworkImageView::Fit::Cover);
        image_->setUrl(QUrl(url));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    // Integer division rounds down: a width of 400 gives 225, and 375 gives 210.
    [[nodiscard]] int heightForWidth(int w) const override { return w * 9 / 16; }
    [[nodiscard]] QSize sizeHint() const override { return {400, 225}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        image_->setGeometry(rect());
        // A new width fixes a new height, and that change brings another resize event. There the
        // height already matches, so the chain ends; without the comparison the height would be
        // set again on each event.
        if (height() != heightForWidth(width())) setFixedHeight(heightForWidth(width()));
    }

private:
    ui::NetworkImageView* image_;
};

// The returned layout has no owner until the caller adds it to another layout or sets it on a
// widget. The glyph and the label are children of parent at once, so parent has to be the widget
// the row will lie in.
QHBoxLayout* iconRow(ui::Glyph glyph, const QString& text, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // Aligned to the top so that the glyph stays beside the first line when the text wraps.
    row->addWidget(new ui::GlyphView(glyph, 20, AppTheme::brand(), parent), 0, Qt::AlignTop);
    auto* label = new ui::PlainLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(ui::Style::font(14));
    row->addWidget(label, 1);
    return row;
}

}  // namespace

EventDetailScreen::EventDetailScreen(FsEvent event, QWidget* parent)
    : QWidget(parent), event_(std::move(event)) {
    setObjectName(QStringLiteral("event_detail_screen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new ui::AppBar(QStringLiteral("Event"), this));
    const ui::ScrollColumn scroll = ui::ScrollColumn::make(this, QMargins(0, 0, 0, 24), 0);
    outer->addWidget(scroll.area, 1);
    QWidget* content = scroll.content;
    QVBoxLayout* page = scroll.column;
    if (filled(event_.bannerUrl)) {
        auto* banner = new BannerBox(*event_.bannerUrl, content);
        banner->setObjectName(QStringLiteral("event_banner"));
        page->addWidget(banner);
    }
    auto* column = new QVBoxLayout;
    // The side margins sit on this inner column and not on the scroll column, which lets the
    // banner run from edge to edge.
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);
    page->addLayout(column);

    auto* title = new ui::PlainLabel(event_.title, content);
    title->setObjectName(QStringLiteral("event_title"));
    title->setWordWrap(true);
    title->setFont(ui::Style::font(24, QFont::Bold));
    column->addWidget(title);
    if (filled(event_.advanceMessage)) {
        auto* notice = new QFrame(content);
        notice->setObjectName(QStringLiteral("event_notice"));
        // The rule names the frame so that border and tint don't reach the label inside, which is
        // a QFrame as well.
        notice->setStyleSheet(
            QStringLiteral(
                "#event_notice { border: 1px solid %1; border-radius: 10px; background: %2; }")
                .arg(AppTheme::brand().name(), QColor(0, 0x70, 0x61, 24).name(QColor::HexArgb)));
        auto* row = iconRow(ui::Glyph::Megaphone, *event_.advanceMessage, notice);
        row->setContentsMargins(12, 10, 12, 10);
        notice->setLayout(row);
        column->addWidget(notice);
    }
    column->addLayout(iconRow(ui::Glyph::Calendar, when(event_), content));
    if (!event_.venue.isEmpty())
        column->addLayout(iconRow(ui::Glyph::LocationPin, event_.venue, content));
    if (!event_.description.isEmpty()) {
        auto* description = new ui::PlainLabel(event_.description, content);
        description->setWordWrap(true);
        description->setFont(ui::Style::font(14));
        column->addWidget(description);
    }
    // Creates, names and appends a button in one step, so the order of the calls below is the
    // order on the page. The button is returned for the caller to connect.
    const auto attend = [&](ui::Glyph, const QString& label, ui::Button::Kind kind,
                            const QString& name) {
        auto* button = new ui::Button(label, kind, content);
        button->setObjectName(name);
        button->setMinimumHeight(44);
        column->addWidget(button);
        return button;
    };
    // The three conditions are independent: an event with both a meeting id and a meeting address
    // gets both buttons.
    if (filled(event_.meetingId)) {
        inApp_ = attend(ui::Glyph::Videocam, QStringLiteral("Join in Zelqo"),
                        ui::Button::Kind::Filled, QStringLiteral("join_in_app"));
        const QString id = *event_.meetingId;
        // The navigator is looked up from the screen at click time, when the screen has its place
        // in the window; in the constructor it may not have one yet.
        connect(inApp_, &QAbstractButton::clicked, this, [this, id] {
            (void)ui::Navigator::require(this).push(MeetingLink::lobbyPath(id));
        });
    }
    if (filled(event_.meetingUrl)) {
        meeting_ = attend(ui::Glyph::VideoCall, QStringLiteral("Join meeting"),
                          ui::Button::Kind::Tonal, QStringLiteral("join_meeting_url"));
        const QString url = *event_.meetingUrl;
        connect(meeting_, &QAbstractButton::clicked, this, [url] {
            // Opening runs on its own, so the click handler returns without waiting for it.
            base::runDetached(OutsideLink::open(url), QStringLiteral("[events] open meeting "));
        });
    }
    if (filled(event_.externalUrl)) {
        details_ = attend(ui::Glyph::OpenInNew, QStringLiteral("Conference / details"),
                          ui::Button::Kind::Outlined, QStringLiteral("event_details_url"));
        const QString url = *event_.externalUrl;
        connect(details_, &QAbstractButton::clicked, this, [url] {
            base::runDetached(OutsideLink::open(url), QStringLiteral("[events] open details "));
        });
    }
    // Takes the height left over on a short page, which keeps the content at the top.
    page->addStretch(1);
}

QString EventDetailScreen::when(const FsEvent& event) {
    QString text = ui::DateFormat::format(event.startsAt, u"EEE, MMM d · h:mm a");
    // The end adds a time without a date: an event from 9:00 to 10:30 reads as its day, 9:00, a
    // dash and 10:30. With no end the text stops after the start.
    if (event.endsAt)
        text += QStringLiteral(" – ") + ui::DateFormat::format(*event.endsAt, u"h:mm a");
    return text;
}
