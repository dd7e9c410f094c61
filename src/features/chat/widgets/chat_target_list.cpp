/*
 * Shows chats as a scrolling list of sections and reports taps and long presses on them as
 * signals. setEntries stores the data and, if something changed, rebuild() throws away all widgets
 * and creates them again in order, with the add helpers appending to one column. Beside the
 * widgets it keeps lines_, a textual record of what is shown, and rows_, which ties chat ids to
 * row widgets; both must be filled in step with the column. One chat can have two rows.
 */
#include "features/chat/widgets/chat_target_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <functional>

#include "features/chat/widgets/chat_avatar.h"
#include "features/home/list_entry_button.h"
#include "theme/chat_palette.h"
#include "ui/glyph_view.h"
#include "ui/plain_text.h"
#include "ui/style.h"

namespace {

constexpr int kLongPressMs = 500;

// One chat: avatar, title over subtitle, and in selection mode a check mark. A press held
// for half a second or a right click is a long press.
class TargetRow final : public QWidget {
public:
    // A row takes its data once and has no setters; a changed entry or selection is shown by
    // building a new row.
    TargetRow(const ChatTargetEntry& entry, bool selectionMode, bool selected, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("chat_target_row"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(68);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(14);
        auto* avatar = new ChatAvatar(48, this);
        const ChatPalette colours = ChatPalette::of(palette());
        avatar->setColours(colours.paleAccent, colours.accent);
        const ui::Glyph icon = entry.chat.type == FsChatType::Group  ? ui::Glyph::Groups
                               : entry.chat.type == FsChatType::Self ? ui::Glyph::Bookmark
                                                                     : ui::Glyph::Person;
        avatar->setIcon(icon);
        // A chat without an address gives an empty string, which leaves the glyph visible.
        avatar->setUrl(entry.chat.avatarUrl.value_or(QString()));
        row->addWidget(avatar);
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        auto* title = new ui::PlainLabel(this);
        title->setFont(ui::Style::font(15, QFont::DemiBold));
        title->setTextFormat(Qt::PlainText);
        ui::setPlainText(title, entry.title);
        // An explicit minimum replaces the label's own, so a long title does not force the row
        // wider.
        title->setMinimumWidth(40);
        auto* subtitle = new ui::PlainLabel(this);
        subtitle->setFont(ui::Style::font(13));
        subtitle->setTextFormat(Qt::PlainText);
        ui::setPlainText(subtitle, entry.subtitle);
        subtitle->setForegroundRole(QPalette::PlaceholderText);
        text->addWidget(title);
        text->addWidget(subtitle);
        row->addLayout(text, 1);
        if (selectionMode) {
            auto* mark = new ui::GlyphView(
                selected ? ui::Glyph::CheckCircle : ui::Glyph::EmptyCircle, 24,
                selected ? colours.accent : ui::Style::secondaryText(palette()), this);
            mark->setObjectName(selected ? QStringLiteral("mark_selected")
                                         : QStringLiteral("mark_empty"));
            row->addWidget(mark);
        }
        // Fires once for each start, so holding on for longer does not repeat the long press.
        timer_.setSingleShot(true);
        timer_.setInterval(kLongPressMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // Set before the callback, so the release that follows is not taken for a tap as well.
            held_ = true;
            if (onLongPress) onLongPress();
        });
    }

    // The class has no Q_OBJECT and so no signals of its own; addRow sets these callbacks after
    // construction, and an unset one is skipped.
    std::function<void()> onTap;
    std::function<void()> onLongPress;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        held_ = false;
        if (event->button() == Qt::RightButton) {
            // A right click counts as held at once, without the timer.
            held_ = true;
            if (onLongPress) onLongPress();
            return;
        }
        if (event->button() == Qt::LeftButton) timer_.start();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release after 200 ms stops the timer before it fires and counts as a tap; after 700 ms
        // the timer has already fired and held_ rules the tap out.
        timer_.stop();
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so letting go outside the row cancels the tap.
        if (event->button() == Qt::LeftButton && !held_ && rect().contains(event->pos()) && onTap)
            onTap();
    }

private:
    QTimer timer_;
    bool held_ = false;
};

}  // namespace

ChatTargetList::ChatTargetList(Options options, QWidget* parent)
    : QWidget(parent), options_(options), body_(nullptr), column_(nullptr) {
    setObjectName(QStringLiteral("chat_target_list"));
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget(scroll);
    // The layout is in place before setWidget, as QScrollArea expects, and column_ must exist
    // before rebuild() runs.
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 0, 88);  // room for the floating button
    column_->setSpacing(0);
    scroll->setWidget(body_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    rebuild();
}

void ChatTargetList::setEntries(const QList<ChatTargetEntry>& entries, bool selectionMode,
                                const QSet<QString>& selected) {
    // Equal input keeps the present rows, and with them a press in progress. Empty lines_ means no
    // line has been built yet, so the rebuild goes ahead even for equal input.
    if (entries == entries_ && selectionMode == selectionMode_ && selected == selected_ &&
        !lines_.isEmpty())
        return;
    entries_ = entries;
    selectionMode_ = selectionMode;
    selected_ = selected;
    rebuild();
}

QStringList ChatTargetList::lines() const {
    return lines_;
}

// Can return two rows, since a recent chat is also listed under its type.
QList<QWidget*> ChatTargetList::rowsOf(const QString& chatId) const {
    QList<QWidget*> out;
    for (const auto& [id, row] : rows_) {
        if (id == chatId) out.append(row);
    }
    return out;
}

void ChatTargetList::rebuild() {
    // takeAt hands over the layout item, and deleting that does not delete its widget, so the
    // widget is dealt with separately. The stretch at the end has no widget.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from view now; deleted once the event that rebuilt the list is over.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These refer to the widgets just dropped and must be emptied with them, or they would be left
    // pointing at deleted rows.
    lines_.clear();
    rows_.clear();
    statusTile_ = nullptr;
    someoneNew_ = nullptr;

    if (options_.statusRow) {
        addHeader(QStringLiteral("Status"));
        auto* tile = new ListEntryButton(
            ui::Glyph::Status, QStringLiteral("My Status"),
            QStringLiteral("Visible to your contacts for 24 hours, then deletes itself"), body_);
        tile->setObjectName(QStringLiteral("status_tile"));
        // The status tile cannot be clicked while chats are being selected.
        tile->setEnabled(!selectionMode_);
        connect(tile, &QAbstractButton::clicked, this, &ChatTargetList::statusRequested);
        column_->addWidget(tile);
        statusTile_ = tile;
        lines_.append(QStringLiteral("[Status]"));
        addDivider();
    }

    QList<ChatTargetEntry> recent;
    QList<ChatTargetEntry> groups;
    QList<ChatTargetEntry> contacts;
    // The three lists are not exclusive: a group with a last message goes into both recent and
    // groups. No sorting happens here, so the recent section takes the first kRecent matching
    // entries in the order the caller gave.
    for (const ChatTargetEntry& e : entries_) {
        if (e.chat.lastMessageAt && recent.size() < kRecent) recent.append(e);
        if (e.chat.type == FsChatType::Group) groups.append(e);
        if (e.chat.type == FsChatType::Direct || e.chat.type == FsChatType::Self)
            contacts.append(e);
    }
    struct Section {
        QString label;
        // Points at the local lists above, which outlive the sections within this method.
        const QList<ChatTargetEntry>* entries;
        QString empty;
    };
    const QList<Section> sections{
        {QStringLiteral("Recent chats"), &recent, QStringLiteral("No recent chats yet")},
        {QStringLiteral("Groups"), &groups,
         QStringLiteral("No groups yet — create one from the home tab first")},
        {QStringLiteral("Contacts on Zelqo"), &contacts, QStringLiteral("No Zelqo contacts yet")},
    };
    bool first = true;
    for (const Section& section : sections) {
        // Without emptyRows an empty section vanishes, and dividers go only between the sections
        // shown: with no recent chats, Groups starts without one and Contacts gets one before it.
        // With emptyRows all three sections appear, each followed by a divider.
        if (section.entries->isEmpty() && !options_.emptyRows) continue;
        if (!first && !options_.emptyRows) addDivider();
        first = false;
        addHeader(section.label);
        if (section.entries->isEmpty()) addEmptyRow(section.empty);
        for (const ChatTargetEntry& e : *section.entries) addRow(e);
        if (options_.emptyRows) addDivider();
    }

    if (options_.someoneNew) {
        auto* tile = new ListEntryButton(ui::Glyph::Search, QStringLiteral("Share to someone new"),
                                         QStringLiteral("Find by @username"), body_);
        tile->setObjectName(QStringLiteral("someone_new_tile"));
        connect(tile, &QAbstractButton::clicked, this, &ChatTargetList::someoneNewRequested);
        column_->addWidget(tile);
        someoneNew_ = tile;
        lines_.append(QStringLiteral("[Someone new]"));
    }
    // Takes up the spare height, so a short list stays at the top.
    column_->addStretch(1);
}

void ChatTargetList::addHeader(const QString& label) {
    auto* header = new ui::PlainLabel(label.toUpper(), body_);
    header->setObjectName(QStringLiteral("section_header"));
    header->setFont(ui::Style::font(12, QFont::DemiBold));
    header->setContentsMargins(16, 8, 16, 8);
    // A label does not paint its Window colour by itself; without this the fill set below would
    // not show.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, ui::Style::subtleFill(palette()));
    pal.setColor(QPalette::WindowText, ui::Style::secondaryText(palette()));
    header->setPalette(pal);
    column_->addWidget(header);
    // The record holds the text as displayed, so "Groups" is stored as "GROUPS".
    lines_.append(label.toUpper());
}

void ChatTargetList::addEmptyRow(const QString& text) {
    auto* row = new ui::PlainLabel(text, body_);
    row->setFont(ui::Style::font(13));
    row->setWordWrap(true);
    // The left margin of 78 is a row's 16 margin, 48 avatar and 14 spacing, so the text lines up
    // with the chat titles.
    row->setContentsMargins(78, 10, 16, 10);
    row->setForegroundRole(QPalette::PlaceholderText);
    column_->addWidget(row);
    lines_.append(text);
}

void ChatTargetList::addDivider() {
    auto* rule = new QFrame(body_);
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    column_->addWidget(rule);
}

void ChatTargetList::addRow(const ChatTargetEntry& entry) {
    // Selection goes by chat id, so a chat listed in two sections is marked in both.
    auto* row = new TargetRow(entry, selectionMode_, selected_.contains(entry.chat.id), body_);
    // The callbacks hold a copy of the entry, because the reference points into a list local to
    // rebuild() that is gone when the user taps.
    row->onTap = [this, entry] { emit tapped(entry); };
    row->onLongPress = [this, entry] { emit longPressed(entry); };
    column_->addWidget(row);
    rows_.append({entry.chat.id, row});
    lines_.append(entry.title);
}
