// Renders every overlay and picker of the toolkit offscreen to PNG files, light and dark,
// over a stand-in chat list, so that they can be looked at:
//   QT_QPA_PLATFORM=offscreen ui_gallery <output folder>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <functional>

#include "base/environment.h"
#include "ui/app_bar.h"
#include "ui/bottom_sheet.h"
#include "ui/country_picker.h"
#include "ui/date_format.h"
#include "ui/dialog.h"
#include "ui/drawer.h"
#include "ui/emoji_picker.h"
#include "ui/emoji_recents.h"
#include "ui/icon_button.h"
#include "ui/navigator.h"
#include "ui/network_image_cache.h"
#include "ui/network_image_view.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"
#include "ui/zoomable_image_view.h"

namespace {

// Each scene's navigator gets this size, so the pictures can be compared side by side.
constexpr QSize kWindow(960, 640);

// The pages below take their colors from these roles: Base for page grounds, WindowText for plain
// labels and PlaceholderText for second lines and times. A role changed here therefore changes
// many scenes at once.
QPalette lightPalette() {
    QPalette p;
    // setColor without a group sets the active, inactive and disabled colors alike. That matters
    // for a grab, since the window need not be the active one.
    p.setColor(QPalette::Window, QColor(0xF0, 0xF2, 0xF5));
    p.setColor(QPalette::WindowText, QColor(0x11, 0x1B, 0x21));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF6, 0xF6));
    p.setColor(QPalette::Text, QColor(0x11, 0x1B, 0x21));
    p.setColor(QPalette::PlaceholderText, QColor(0x66, 0x77, 0x81));
    p.setColor(QPalette::Button, Qt::white);
    p.setColor(QPalette::ButtonText, QColor(0x11, 0x1B, 0x21));
    p.setColor(QPalette::Highlight, ui::Style::current().brand);
    p.setColor(QPalette::HighlightedText, Qt::white);
    // Tooltips are turned round against the theme: dark ground and white text here, light ground
    // and dark text in the dark palette.
    p.setColor(QPalette::ToolTipBase, QColor(0x2B, 0x33, 0x37));
    p.setColor(QPalette::ToolTipText, Qt::white);
    return p;
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x0B, 0x14, 0x1A));
    p.setColor(QPalette::WindowText, QColor(0xE9, 0xED, 0xEF));
    // Base is lighter than Window in the dark theme, so pages and surfaces stand out from the
    // window behind them by being brighter.
    p.setColor(QPalette::Base, QColor(0x1F, 0x2C, 0x33));
    p.setColor(QPalette::AlternateBase, QColor(0x20, 0x2C, 0x33));
    p.setColor(QPalette::Text, QColor(0xE9, 0xED, 0xEF));
    p.setColor(QPalette::PlaceholderText, QColor(0x8D, 0x9D, 0xA6));
    p.setColor(QPalette::Button, QColor(0x1F, 0x2C, 0x33));
    p.setColor(QPalette::ButtonText, QColor(0xE9, 0xED, 0xEF));
    p.setColor(QPalette::Highlight, ui::Style::current().brand);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xE9, 0xED, 0xEF));
    p.setColor(QPalette::ToolTipText, QColor(0x11, 0x1B, 0x21));
    return p;
}

// A picture file for the image views: a soft gradient with a few shapes.
QUrl writePicture(const QDir& dir, const QString& name, QColor a, QColor b, QSize size) {
    // The image starts out uninitialised, and the opaque gradient below covers all of it before
    // the translucent shapes are blended on top.
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    // The gradient runs from the top left corner to the bottom right one, so the color changes
    // along both axes at any size.
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    // Both radii come from the width, which keeps the shapes round in a picture that is not
    // square: at 480 by 320 this one has its centre at (144, 112) and a radius of 86.4.
    p.drawEllipse(QPointF(size.width() * 0.3, size.height() * 0.35), size.width() * 0.18,
                  size.width() * 0.18);
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(QPointF(size.width() * 0.72, size.height() * 0.7), size.width() * 0.28,
                  size.width() * 0.28);
    // The painter has to let go of the image before it is saved.
    p.end();
    const QString path = dir.filePath(name);
    // A name used again replaces the earlier file. The chat list is built anew for each scene and
    // writes its avatars under the same names each time.
    image.save(path, "PNG");
    return QUrl::fromLocalFile(path);
}

// A round monogram, the fallback of an avatar.
class Monogram final : public QWidget {
public:
    Monogram(QString letter, QColor color, QWidget* parent = nullptr)
        : QWidget(parent), letter_(std::move(letter)), color_(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        // The ellipse fills the widget, so the mark is a circle only in a square widget. The
        // callers fix equal sides or put it in a square image view.
        p.drawEllipse(QRectF(rect()));
        // NoPen was set to keep the disc free of an outline; text is drawn with the pen, so it
        // needs one again.
        p.setPen(Qt::white);
        // The letter grows with the widget, in whole numbers: a height of 40 gives size 16, 48
        // gives 19 and 112 gives 44.
        p.setFont(ui::Style::font(height() * 2 / 5, QFont::DemiBold));
        p.drawText(rect(), Qt::AlignCenter, letter_);
    }

private:
    QString letter_;
    QColor color_;
};

// One line of the chat list. An empty avatar URL leaves the monogram in place, and an unread count
// other than 0 marks the time; the number itself is not drawn.
struct ChatRow {
    QString name;
    QString preview;
    QString time;
    QColor color;
    QUrl avatar;
    int unread = 0;
};

// The page behind the overlays: an app bar and a few chat rows.
QWidget* makeChatList(const QList<ChatRow>& rows) {
    auto* page = new QWidget;
    // A plain QWidget paints no ground of its own, so without this the Base role set next would
    // have no effect.
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new ui::AppBar(QStringLiteral("Zelqo"));
    bar->addAction(new ui::IconButton(ui::Glyph::Search));
    layout->addWidget(bar);
    for (const ChatRow& row : rows) {
        auto* item = new QWidget;
        auto* h = new QHBoxLayout(item);
        h->setContentsMargins(16, 10, 16, 10);
        h->setSpacing(14);
        auto* avatar = new ui::NetworkImageView;
        avatar->setFixedSize(48, 48);
        avatar->setCircular(true);
        // The monogram goes in before the URL, so there is something to show both while a picture
        // loads and in rows that have none.
        avatar->setPlaceholder(new Monogram(row.name.left(1), row.color));
        avatar->setUrl(row.avatar);
        h->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto* top = new QHBoxLayout;
        auto* name = new QLabel(row.name);
        name->setFont(ui::Style::font(15, QFont::DemiBold));
        auto* time = new QLabel(row.time);
        time->setFont(ui::Style::font(12, row.unread ? QFont::DemiBold : QFont::Normal));
        time->setForegroundRole(QPalette::PlaceholderText);
        // The time label draws in the PlaceholderText role, so the brand color has to go into that
        // role of the label's own palette. Setting WindowText would change nothing here.
        if (row.unread) {
            QPalette pal = time->palette();
            pal.setColor(QPalette::PlaceholderText, ui::Style::current().brand);
            time->setPalette(pal);
        }
        // The name takes all the spare width, which pushes the time to the right edge.
        top->addWidget(name, 1);
        top->addWidget(time);
        auto* preview = new QLabel(row.preview);
        preview->setFont(ui::Style::font(13));
        preview->setForegroundRole(QPalette::PlaceholderText);
        texts->addLayout(top);
        texts->addWidget(preview);
        h->addLayout(texts, 1);
        layout->addWidget(item);
    }
    // Takes up the height left below the last row, so the rows keep their natural height instead
    // of spreading over the page.
    layout->addStretch(1);
    return page;
}

QList<ChatRow> sampleRows(const QDir& dir) {
    // A fixed moment instead of the current time, so that two runs give the same labels and their
    // pictures can be compared.
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 42));
    // Counts back from that moment: 3 minutes before 10:42 is 10:39, and 50 minutes before is
    // 09:52. The patterns get coarser as rows get older, from a time to a weekday to a month and
    // day.
    auto at = [&now](int minutesAgo, const char* pattern) {
        return ui::DateFormat::format(now.addSecs(-60 * minutesAgo), QString::fromLatin1(pattern));
    };
    // A row that stops after its URL has no unread messages. Rows with and without a picture and a
    // count are mixed, so one list shows each look.
    return {
        {QStringLiteral("Dr. Meera Iyer"), QStringLiteral("📷 Photo"), at(3, "HH:mm"),
         QColor(0x3F, 0x7C, 0xAC),
         writePicture(dir, QStringLiteral("meera.png"), QColor(0xF6, 0xA1, 0x7A),
                      QColor(0xC0, 0x4B, 0x6E), {96, 96}),
         2},
        {QStringLiteral("Cardiology Residents"),
         QStringLiteral("Rohan: Rounds moved to 8:30 tomorrow"),
         at(50, "HH:mm"),
         QColor(0x00, 0x70, 0x61),
         {},
         5},
        {QStringLiteral("Dr. Arjun Rao"), QStringLiteral("🩻 DICOM"), at(60 * 30, "EEE"),
         QColor(0x8E, 0x5A, 0xC8),
         writePicture(dir, QStringLiteral("arjun.png"), QColor(0x6E, 0xC6, 0xF0),
                      QColor(0x2E, 0x5B, 0xA8), {96, 96})},
        {QStringLiteral("Saved Messages"),
         QStringLiteral("Protocol draft v3.pdf"),
         at(60 * 24 * 3, "EEE"),
         QColor(0x4A, 0x90, 0x6E),
         {}},
        {QStringLiteral("Dr. Kavya Nair"),
         QStringLiteral("Thanks! See you at the conference 🙌"),
         at(60 * 24 * 9, "MMM d"),
         QColor(0xD9, 0x7B, 0x2B),
         {}},
        {QStringLiteral("Neuro Case Review"),
         QStringLiteral("You: Sharing the MRI in a minute"),
         at(60 * 24 * 20, "MMM d"),
         QColor(0xC2, 0x3B, 0x5B),
         {}},
    };
}

// A sheet entry: an emoji mark, a title and a subtitle.
QWidget* sheetEntry(const QString& mark, const QString& title, const QString& subtitle,
                    bool danger = false) {
    // An empty subtitle adds no second label, so such a row is only as high as its title and mark
    // need. The drawer uses this for most of its entries.
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(20, 8, 20, 8);
    h->setSpacing(16);
    auto* icon = new QLabel(mark);
    icon->setFont(ui::Style::emojiFont(20));
    // Emoji differ in width; a fixed column makes the titles of neighbouring rows start at the
    // same place.
    icon->setFixedWidth(28);
    h->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new QLabel(title);
    t->setFont(ui::Style::font(15, QFont::Medium));
    // A label draws in WindowText unless told otherwise, so changing that role in its own palette
    // colors the title alone and leaves the subtitle as it is.
    if (danger) {
        QPalette pal = t->palette();
        pal.setColor(QPalette::WindowText, ui::Style::current().danger);
        t->setPalette(pal);
    }
    texts->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto* s = new QLabel(subtitle);
        s->setFont(ui::Style::font(13));
        s->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(s);
    }
    h->addLayout(texts, 1);
    return row;
}

// A line one pixel high, drawn as the filled ground of an empty widget. Its color is worked out
// from the application's palette at this moment and then kept, so it has to be made after the
// theme is set.
QWidget* divider() {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, ui::Style::divider(QApplication::palette()));
    line->setPalette(pal);
    return line;
}

QWidget* chatActions() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    // There is no side margin here, so the divider reaches both edges; the header and the entries
    // bring their own 20 pixels.
    v->setContentsMargins(0, 0, 0, 12);
    v->setSpacing(0);
    auto* header = new QWidget;
    auto* hv = new QVBoxLayout(header);
    hv->setContentsMargins(20, 4, 20, 12);
    auto* title = new QLabel(QStringLiteral("Cardiology Residents"));
    title->setFont(ui::Style::font(16, QFont::DemiBold));
    auto* sub = new QLabel(QStringLiteral("24 members"));
    sub->setFont(ui::Style::font(13));
    sub->setForegroundRole(QPalette::PlaceholderText);
    hv->addWidget(title);
    hv->addWidget(sub);
    v->addWidget(header);
    v->addWidget(divider());
    v->addWidget(sheetEntry(QStringLiteral("🔕"), QStringLiteral("Mute notifications"),
                            QStringLiteral("Pause for 1 year")));
    v->addWidget(sheetEntry(QStringLiteral("🧹"), QStringLiteral("Clear chat"),
                            QStringLiteral("Delete all messages, keep chat in list")));
    v->addWidget(sheetEntry(QStringLiteral("🚪"), QStringLiteral("Leave group"),
                            QStringLiteral("You'll stop receiving messages from this group"),
                            true));
    return content;
}

QWidget* viewersList() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Viewers"));
    title->setFont(ui::Style::font(18, QFont::Bold));
    title->setContentsMargins(20, 4, 20, 2);
    auto* summary = new QLabel(QStringLiteral("3 people have seen this status."));
    summary->setFont(ui::Style::font(13));
    summary->setForegroundRole(QPalette::PlaceholderText);
    summary->setContentsMargins(20, 0, 20, 10);
    v->addWidget(title);
    v->addWidget(summary);
    v->addWidget(divider());
    const QStringList names = {QStringLiteral("Dr. Meera Iyer"), QStringLiteral("Dr. Arjun Rao"),
                               QStringLiteral("Dr. Kavya Nair")};
    // Goes with the names by position, so a name added above needs a color here too.
    const QList<QColor> colors = {QColor(0x3F, 0x7C, 0xAC), QColor(0x8E, 0x5A, 0xC8),
                                  QColor(0xD9, 0x7B, 0x2B)};
    for (int i = 0; i < names.size(); ++i) {
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(20, 8, 20, 8);
        h->setSpacing(14);
        // Skips the four characters of "Dr. " to reach the first letter of the name itself: M, A
        // and K. A name without that title would give the wrong letter.
        auto* avatar = new Monogram(names[i].mid(4, 1), colors[i]);
        avatar->setFixedSize(40, 40);
        h->addWidget(avatar);
        auto* name = new QLabel(names[i]);
        name->setFont(ui::Style::font(15, QFont::Medium));
        h->addWidget(name, 1);
        // The times are 7 minutes apart: 9:12, 9:19 and 9:26.
        auto* when = new QLabel(
            ui::DateFormat::format(QDateTime(QDate(2026, 12, 15), QTime(9, 12 + 7 * i)), u"jm"));
        when->setFont(ui::Style::font(13));
        when->setForegroundRole(QPalette::PlaceholderText);
        h->addWidget(when);
        v->addWidget(row);
    }
    // The sheet can be dragged taller than its three rows; the stretch keeps them together at the
    // top.
    v->addStretch(1);
    return content;
}

// A card of its own on a transparent sheet: the attachment choices.
class AttachCard final : public QWidget {
public:
    AttachCard() {
        auto* grid = new QHBoxLayout(this);
        // The margins count from the widget's edge, not the card's. As paintEvent leaves 12 pixels
        // free at the sides and the bottom, the entries have 8 pixels inside the card at each side
        // and 16 below.
        grid->setContentsMargins(20, 28, 20, 28);
        grid->setSpacing(8);
        const QList<QPair<QString, QString>> entries = {
            {QStringLiteral("🖼️"), QStringLiteral("Gallery")},
            {QStringLiteral("📷"), QStringLiteral("Camera")},
            {QStringLiteral("📄"), QStringLiteral("Document")},
            {QStringLiteral("🩻"), QStringLiteral("DICOM")},
            {QStringLiteral("📍"), QStringLiteral("Location")}};
        for (const auto& [mark, label] : entries) {
            auto* cell = new QVBoxLayout;
            cell->setSpacing(8);
            auto* icon = new QLabel(mark);
            icon->setAlignment(Qt::AlignCenter);
            icon->setFont(ui::Style::emojiFont(30));
            icon->setFixedSize(60, 60);
            // A radius of half the 60 pixel side makes the label's ground a circle. The color is
            // written with its alpha, because a plain RGB name would turn a translucent fill
            // opaque.
            icon->setStyleSheet(
                QStringLiteral("background: %1; border-radius: 30px;")
                    .arg(ui::Style::subtleFill(QApplication::palette()).name(QColor::HexArgb)));
            auto* text = new QLabel(label);
            text->setAlignment(Qt::AlignCenter);
            text->setFont(ui::Style::font(13, QFont::Medium));
            cell->addWidget(icon, 0, Qt::AlignHCenter);
            cell->addWidget(text);
            // Equal stretch shares the spare width evenly, so a longer caption does not push the
            // marks out of step.
            grid->addLayout(cell, 1);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ui::Style::surface(palette()));
        // The strip of 12 pixels at the left, right and bottom is left unpainted, so on a
        // transparent sheet the card seems to float over what is behind it.
        p.drawRoundedRect(QRectF(rect()).adjusted(12, 0, -12, -12), 22, 22);
    }
};

// Fills the drawer with the same rows as the chat sheet. Here too the outer layout has no side
// margins, so that the dividers run from edge to edge.
QWidget* drawerContent() {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 20, 0, 12);
    v->setSpacing(0);
    auto* header = new QLabel(QStringLiteral("Zelqo"));
    header->setFont(ui::Style::font(18, QFont::Bold));
    header->setContentsMargins(20, 0, 20, 16);
    v->addWidget(header);
    v->addWidget(divider());
    v->addWidget(sheetEntry(QStringLiteral("📁"), QStringLiteral("Docs"),
                            QStringLiteral("Files shared with you")));
    v->addWidget(divider());
    v->addWidget(sheetEntry(QStringLiteral("📣"), QStringLiteral("Announcements"), {}));
    v->addWidget(sheetEntry(QStringLiteral("👥"), QStringLiteral("New group"), {}));
    v->addWidget(sheetEntry(QStringLiteral("📹"), QStringLiteral("Schedule meeting"), {}));
    v->addWidget(sheetEntry(QStringLiteral("⭐"), QStringLiteral("Starred messages"), {}));
    v->addWidget(sheetEntry(QStringLiteral("💻"), QStringLiteral("Link a device"), {}));
    v->addWidget(divider());
    v->addWidget(sheetEntry(QStringLiteral("⚙️"), QStringLiteral("Settings"), {}));
    v->addStretch(1);
    return content;
}

// Sets the states of an image view next to each other: cropped, fitted, without a URL, failed,
// round, and failed with a fallback of its own. The files are written to or looked for in the
// given folder, so no network is needed.
QWidget* imagesPage(const QDir& dir) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new ui::AppBar(QStringLiteral("Media, links and docs")));
    auto* grid = new QHBoxLayout;
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(8);
    // Gives each view the same 120 pixel square, so that the cells differ only in the state they
    // show. The caption sits in the same cell and stays under its view.
    auto add = [grid](ui::NetworkImageView* view, const QString& caption) {
        auto* cell = new QVBoxLayout;
        view->setFixedSize(120, 120);
        cell->addWidget(view);
        auto* text = new QLabel(caption);
        text->setFont(ui::Style::font(12));
        text->setForegroundRole(QPalette::PlaceholderText);
        text->setAlignment(Qt::AlignCenter);
        cell->addWidget(text);
        grid->addLayout(cell);
    };
    auto* loaded = new ui::NetworkImageView;
    loaded->setRadius(12);
    loaded->setUrl(writePicture(dir, QStringLiteral("scan.png"), QColor(0x1E, 0x3C, 0x48),
                                QColor(0x6F, 0xD8, 0xC4), {480, 320}));
    add(loaded, QStringLiteral("Loaded, cropped"));
    auto* contain = new ui::NetworkImageView;
    contain->setRadius(12);
    contain->setFit(ui::NetworkImageView::Fit::Contain);
    // The same 480 by 320 picture as in the first cell, so the two show what cropping and fitting
    // make of one source.
    contain->setUrl(loaded->url());
    add(contain, QStringLiteral("Fitted"));
    // This view is given no URL, so it keeps showing its placeholder.
    auto* waiting = new ui::NetworkImageView;
    waiting->setRadius(12);
    add(waiting, QStringLiteral("Placeholder"));
    auto* broken = new ui::NetworkImageView;
    broken->setRadius(12);
    // Nothing here writes a file of this name, so the load fails and the view shows its error
    // state.
    broken->setUrl(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))));
    add(broken, QStringLiteral("Could not load"));
    auto* avatar = new ui::NetworkImageView;
    avatar->setCircular(true);
    avatar->setUrl(writePicture(dir, QStringLiteral("face.png"), QColor(0xF6, 0xA1, 0x7A),
                                QColor(0xC0, 0x4B, 0x6E), {200, 200}));
    add(avatar, QStringLiteral("Avatar"));
    auto* monogram = new ui::NetworkImageView;
    monogram->setCircular(true);
    // The fallback is in place before the URL that cannot load, so it is there when the failure
    // comes.
    monogram->setErrorWidget(new Monogram(QStringLiteral("K"), QColor(0xD9, 0x7B, 0x2B)));
    monogram->setUrl(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone-too.png"))));
    add(monogram, QStringLiteral("Monogram fallback"));
    grid->addStretch(1);
    v->addLayout(grid);
    v->addStretch(1);
    return page;
}

QWidget* imageViewerPage(const QDir& dir) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    // Black in both themes, since it is set on the page and not taken from the application's
    // palette.
    pal.setColor(QPalette::Window, Qt::black);
    page->setPalette(pal);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new ui::AppBar(QStringLiteral("chest-xray.png"));
    v->addWidget(bar);
    auto* view = new ui::ZoomableImageView;
    // The picture goes through a file and back: writePicture gives a file URL, and QImage wants a
    // path. Reading it here at once means the view has its image before the page is shown. At 1200
    // by 800 it is larger than the window both ways.
    QImage image(QUrl(writePicture(dir, QStringLiteral("viewer.png"), QColor(0x20, 0x2A, 0x30),
                                   QColor(0x9A, 0xB8, 0xC4), {1200, 800}))
                     .toLocalFile());
    view->setImage(image);
    v->addWidget(view, 1);
    return page;
}

QWidget* fullscreenDialogPage() {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new ui::AppBar(QStringLiteral("Incoming video call")));
    // One part of the spare height goes above the caller and two parts below, so the group sits
    // over the middle: 300 spare pixels become 100 above and 200 below.
    v->addStretch(1);
    auto* who = new Monogram(QStringLiteral("M"), QColor(0x3F, 0x7C, 0xAC));
    who->setFixedSize(112, 112);
    v->addWidget(who, 0, Qt::AlignHCenter);
    auto* name = new QLabel(QStringLiteral("Dr. Meera Iyer"));
    name->setFont(ui::Style::font(24, QFont::DemiBold));
    name->setAlignment(Qt::AlignCenter);
    v->addSpacing(16);
    v->addWidget(name);
    auto* state = new QLabel(QStringLiteral("Ringing…"));
    state->setFont(ui::Style::font(15));
    state->setForegroundRole(QPalette::PlaceholderText);
    state->setAlignment(Qt::AlignCenter);
    v->addWidget(state);
    v->addStretch(2);
    return page;
}

// One picture to take. The build function gets a navigator that already shows the chat list and
// leaves the overlay or page on it; the name becomes the start of the file name.
struct Scene {
    QString name;
    std::function<void(ui::Navigator&, const QDir&)> build;
};

// The functions only run when main calls them, so their widgets are made under the theme set at
// that time. They capture nothing and take what they need as arguments, which lets the list be
// built afresh for each theme.
QList<Scene> scenes() {
    return {
        {QStringLiteral("dialog-two-buttons"),
         [](ui::Navigator& nav, const QDir&) {
             (new ui::Dialog(
                  QStringLiteral("Delete 2 message(s)?"),
                  QStringLiteral(
                      "They will be removed for you and replaced with \"This message was "
                      "deleted\" for the other side."),
                  {{QStringLiteral("Cancel"), false},
                   {QStringLiteral("Delete"), true, ui::DialogButton::Kind::Destructive}}))
                 ->open(nav);
         }},
        {QStringLiteral("dialog-three-buttons"),
         [](ui::Navigator& nav, const QDir&) {
             (new ui::Dialog(QStringLiteral("Save contact?"),
                             QStringLiteral("Dr. Arjun Rao isn't in your phone book yet."),
                             {{QStringLiteral("Not now"), 0},
                              {QStringLiteral("Block"), 1},
                              {QStringLiteral("Save"), 2, ui::DialogButton::Kind::Filled}}))
                 ->open(nav);
         }},
        {QStringLiteral("sheet-modal"),
         [](ui::Navigator& nav, const QDir&) { (new ui::BottomSheet(chatActions()))->open(nav); }},
        {QStringLiteral("sheet-draggable"),
         [](ui::Navigator& nav, const QDir&) {
             ui::SheetOptions options;
             options.fullHeight = true;
             options.draggable = ui::SheetExtent{0.6, 0.4, 0.92};
             (new ui::BottomSheet(viewersList(), options))->open(nav);
         }},
        {QStringLiteral("sheet-transparent"),
         [](ui::Navigator& nav, const QDir&) {
             // The attachment card paints its own ground and rounded corners, so the sheet is told
             // to draw neither a surface nor a handle around it.
             ui::SheetOptions options;
             options.transparent = true;
             options.dragHandle = false;
             options.fullHeight = true;
             (new ui::BottomSheet(new AttachCard, options))->open(nav);
         }},
        {QStringLiteral("drawer"),
         [](ui::Navigator& nav, const QDir&) { (new ui::Drawer(drawerContent()))->open(nav); }},
        {QStringLiteral("snack-bar"),
         [](ui::Navigator& nav, const QDir&) {
             ui::SnackBarSpec spec;
             spec.text = QStringLiteral("Dr. Kavya Nair is waiting to join");
             // There is no fake clock here, so this runs in real time; six seconds leave ample
             // room for the picture, which is taken right after the events have settled.
             spec.duration = std::chrono::seconds(6);
             spec.actionLabel = QStringLiteral("Admit");
             nav.snackBars().show(spec);
         }},
        {QStringLiteral("snack-bar-persistent"),
         [](ui::Navigator& nav, const QDir&) {
             ui::SnackBarSpec spec;
             spec.text = QStringLiteral("Scheduled \"Morning rounds\" for ") +
                         ui::DateFormat::format(QDateTime(QDate(2026, 12, 16), QTime(8, 30)),
                                                u"EEE MMM d, h:mm a");
             // Set to nothing on purpose: left alone, the spec would have its default duration,
             // and this scene is about the bar that stays until it is dismissed.
             spec.duration = std::nullopt;
             spec.actionLabel = QStringLiteral("Copy link");
             nav.snackBars().show(spec);
         }},
        {QStringLiteral("emoji-picker"),
         [](ui::Navigator& nav, const QDir&) {
             auto* picker = new ui::EmojiPicker;
             picker->setFixedHeight(320);
             // The category is chosen here, so the picture does not depend on the one the picker
             // would open with.
             picker->setCategory(ui::EmojiCategory::Smileys);
             ui::SheetOptions options;
             options.dragHandle = false;
             options.maxWidth = 440;
             (new ui::BottomSheet(picker, options))->open(nav);
         }},
        {QStringLiteral("emoji-picker-recents"),
         [](ui::Navigator& nav, const QDir&) {
             auto* picker = new ui::EmojiPicker;
             picker->setFixedHeight(320);
             ui::SheetOptions options;
             options.dragHandle = false;
             options.maxWidth = 440;
             (new ui::BottomSheet(picker, options))->open(nav);
         }},
        {QStringLiteral("emoji-picker-skin-tones"),
         [](ui::Navigator& nav, const QDir&) {
             auto* picker = new ui::EmojiPicker;
             picker->setFixedHeight(320);
             picker->setSearchText(QStringLiteral("hand"));
             ui::SheetOptions options;
             options.dragHandle = false;
             options.maxWidth = 440;
             (new ui::BottomSheet(picker, options))->open(nav);
             // The search results have to be laid out on the open sheet before the picker is asked
             // to offer skin tones for one of them.
             QApplication::processEvents();
             picker->offerSkinTones(2);
         }},
        {QStringLiteral("country-picker"),
         [](ui::Navigator& nav, const QDir&) {
             ui::CountryPickerOptions options;
             // Gives the picker a country that is already chosen, so that the picture includes the
             // selected row.
             options.selectedIso = QStringLiteral("IN");
             auto* picker = new ui::CountryPicker(options);
             ui::SheetOptions sheet;
             sheet.fullHeight = true;
             sheet.heightFraction = 0.78;
             (new ui::BottomSheet(picker, sheet))->open(nav);
         }},
        {QStringLiteral("country-picker-search"),
         [](ui::Navigator& nav, const QDir&) {
             auto* picker = new ui::CountryPicker;
             // Searches by dialling code instead of by name.
             picker->setSearchText(QStringLiteral("+1"));
             ui::SheetOptions sheet;
             sheet.fullHeight = true;
             sheet.heightFraction = 0.78;
             (new ui::BottomSheet(picker, sheet))->open(nav);
         }},
        {QStringLiteral("image-view"),
         [](ui::Navigator& nav, const QDir& dir) {
             nav.pushPage(imageViewerPage(dir));
             // The view gets its size from the page's layout, which happens in the event loop. The
             // zoom is set after that, so that it applies to the final size.
             QApplication::processEvents();
             if (auto* view = nav.topPage()->findChild<ui::ZoomableImageView*>())
                 view->setZoom(1.6);
         }},
        {QStringLiteral("network-images"),
         [](ui::Navigator& nav, const QDir& dir) { nav.pushPage(imagesPage(dir)); }},
        {QStringLiteral("fullscreen-dialog"),
         [](ui::Navigator& nav, const QDir&) {
             // With the transition time at 0 the option leaves no motion to catch; the picture
             // shows the page once it has arrived.
             nav.pushPage(fullscreenDialogPage(),
                          ui::PageOptions{ui::PageTransition::FullscreenDialog});
         }},
    };
}

// Goes round several times because handling one event can post others, such as a layout request
// after a picture has arrived. It does not wait for timers that are due later.
void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

// Takes each scene once per theme: set the palette, build a fresh navigator over the chat list,
// let the scene open its overlay, then grab the window into a file. It exits with 2 when the
// folder argument is missing, and with 1 when the folder cannot be made or no picture was saved.
int main(int argc, char** argv) {
    // The platform plugin is picked when QApplication is constructed, so this has to come first. A
    // platform the caller has set stays in force.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication is made, because that takes the options meant for Qt out of argc
    // and argv; what is left is the program's own.
    if (argc < 2) {
        qWarning("usage: ui_gallery <output folder>");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder is already there, so a second run writes into the same
    // one.
    if (!QDir().mkpath(out.path())) return 1;

    ui::Style style = ui::Style::current();
    style.transitionMs = 0;  // render the end state of every motion
    // Has to come before any navigator or overlay is made, so that none of them starts with a
    // motion a grab could catch halfway.
    ui::Style::setCurrent(style);
    app.setFont(ui::Style::font(14));
    QCursor::setPos(-1000, -1000);  // no hover marks in the pictures

    base::Environment env;
    QTemporaryDir work;
    // The image cache is provided before the first image view exists. It sits in the temporary
    // folder, so no run begins with pictures cached by an earlier one.
    env.provide(std::make_shared<ui::NetworkImageCache>(work.filePath(QStringLiteral("cache"))));
    const QDir pictures(work.path());

    int written = 0;
    for (const auto& [theme, palette] : {std::pair{QStringLiteral("light"), lightPalette()},
                                         std::pair{QStringLiteral("dark"), darkPalette()}}) {
        // Comes before the scenes are built, since dividers and some fills read the application's
        // palette once, while they are being made.
        app.setPalette(palette);
        for (const Scene& scene : scenes()) {
            ui::EmojiRecents::instance().setItems(
                scene.name == QStringLiteral("emoji-picker-recents") ? QStringList{}
                                                                     : QStringList{});
            // A navigator for each scene keeps an overlay or a snack bar left open by one scene
            // out of the next picture.
            ui::Navigator nav;
            nav.resize(kWindow);
            // The route has no pattern or arguments, only a function that builds the page. It
            // refers to the pictures folder, which outlives each navigator.
            nav.go(ui::Route{
                {},
                [&pictures](const ui::RouteArgs&) { return makeChatList(sampleRows(pictures)); },
                {}});
            nav.show();
            // The chat list is laid out and painted first, so the overlay opens over a page with
            // its final size. The second round, after build, does the same for the overlay.
            settle();
            scene.build(nav, pictures);
            settle();
            // Scene and theme together make the name, as in "drawer-dark.png", so the two themes
            // do not overwrite each other.
            const QString file =
                out.filePath(scene.name + QLatin1Char('-') + theme + QStringLiteral(".png"));
            // A picture that cannot be saved is left out of the count and the run goes on with the
            // next scene.
            if (nav.grab().save(file)) ++written;
        }
    }
    qInfo("wrote %d images to %s", written, qPrintable(out.path()));
    return written > 0 ? 0 : 1;
}
