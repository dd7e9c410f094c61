/*
 * Joins the search field, the filter chips and the list of attachments around one DocsState.
 * Search text and chip clicks go into the state; its changed signal runs rebuild(), which pulls
 * the filtered messages into the keyed model, marks the current chip and picks the list or the
 * empty page. Clicks on the list come back through one row filter that tests them against the
 * delegate's button areas and then shares, opens the chat or opens the attachment. The state is
 * started last, once its signal is connected and a first rebuild has run.
 */
#include "features/home/tabs/docs_tab.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantMap>

#include "base/async.h"
#include "base/errors.h"
#include "core/errors/failure_text.h"
#include "core/navigation/route_paths.h"
#include "features/chat/chat_route_args.h"
#include "features/home/tabs/docs_state.h"
#include "features/home/tabs/empty_state.h"
#include "features/home/tabs/row_click_filter.h"
#include "features/home/tabs/row_images.h"
#include "features/home/tabs/user_lookups.h"
#include "platform/share_sheet.h"
#include "ui/glyphs.h"
#include "ui/navigator.h"
#include "ui/search_field.h"
#include "ui/snack_bar_host.h"
#include "ui/style.h"

namespace {

// A choice chip: an icon and a label in a pill, filled in the brand colour when selected.
class ChoiceChip final : public QAbstractButton {
public:
    ChoiceChip(const DocFilterChip& chip, QWidget* parent)
        : QAbstractButton(parent), icon_(chip.icon) {
        setText(chip.label);
        setCheckable(true);
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setFont(ui::Style::font(13, QFont::Medium));
    }
    [[nodiscard]] QSize sizeHint() const override {
        // The 50 extra pixels hold the icon and the margins: the text starts at 36 and
        // paintEvent() gives it width - 44. A 40 px label makes a 90 px chip with a 46 px text
        // box, so 6 px are spare against clipping.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 50, 34};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1 px outline on whole pixels; without it antialiasing
        // smears the line over two. At the hinted height of 34 the box is 33 high, so a radius of
        // 17 rounds the ends fully.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor brand = ui::Style::current().brand;
        const QColor fg = isChecked() ? QColor(Qt::white) : ui::Style::onSurface(palette());
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(brand);
        } else {
            p.setPen(QPen(ui::Style::divider(palette()), 1));
            p.setBrush(ui::Style::surface(palette()));
        }
        p.drawRoundedRect(box, 17, 17);
        // The icon spans 12 to 30, which leaves 6 px before the text at 36. The three numbers
        // belong together with the 50 in sizeHint().
        ui::Glyphs::paint(p, icon_, QRectF(12, (height() - 18) / 2.0, 18, 18), fg);
        p.setPen(fg);
        p.setFont(font());
        p.drawText(QRect(36, 0, width() - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    ui::Glyph icon_;
};

}  // namespace

// Qt parents own everything created here, so the raw pointers need no deletes. Members are
// initialised in the order the header declares them, and that order matters: list_ and empty_ need
// stack_, and images_ needs the viewport of list_. The model's key joins chat id and message id,
// so equal message ids in two chats remain two rows.
DocsTab::DocsTab(OpenAttachment openAttachment, OpenGallery openGallery, MyChatsFeed* chats,
                 QWidget* parent)
    : QWidget(parent),
      openAttachment_(std::move(openAttachment)),
      openGallery_(std::move(openGallery)),
      state_(new DocsState(chats, this)),
      model_(new DocListModel([](const FsMessage& m) { return m.chatId + u'/' + m.id; }, this)),
      searchField_(new ui::SearchField(QStringLiteral("Search documents…"), this)),
      stack_(new QStackedWidget(this)),
      list_(new QListView(stack_)),
      empty_(new EmptyState({ui::Glyph::Folder, ui::Style::current().brand, true, 40}, stack_)),
      images_(new RowImages(list_->viewport(), this)),
      senders_(new UserLookups(this)) {
    setObjectName(QStringLiteral("docs_tab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 12, 12, 6);
    searchRow->addWidget(searchField_);
    column->addLayout(searchRow);

    auto* chipsArea = new QScrollArea(this);
    chipsArea->setFrameShape(QFrame::NoFrame);
    chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setWidgetResizable(true);
    chipsArea->setFixedHeight(50);
    auto* chipsRow = new QWidget(chipsArea);
    auto* chips = new QHBoxLayout(chipsRow);
    chips->setContentsMargins(12, 6, 12, 8);
    chips->setSpacing(8);
    for (const DocFilterChip& chip : DocsTexts::chips()) {
        auto* button = new ChoiceChip(chip, chipsRow);
        button->setObjectName(QStringLiteral("docs_chip_") + chip.label.toLower());
        // Matches the state's initial filter, so the chips and the list agree from the start.
        button->setChecked(chip.filter == DocFilter::All);
        // The lambda outlives the loop, while chip refers into a temporary list; hence a copy of
        // the value is captured.
        const DocFilter filter = chip.filter;
        // Tapping the selected chip keeps it selected (the chips are exclusive).
        connect(button, &QAbstractButton::clicked, this,
                [this, filter] { state_->setFilter(filter); });
        chips_.append(button);
        chips->addWidget(button);
    }
    // Takes up the spare width, so the chips keep to the left instead of spreading out.
    chips->addStretch(1);
    chipsArea->setWidget(chipsRow);
    column->addWidget(chipsArea);

    list_->setObjectName(QStringLiteral("docs_list"));
    list_->setModel(model_);
    list_->setItemDelegate(new DocRowDelegate(model_, state_, images_, senders_, this));
    list_->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, which holds only while the
    // delegate gives every row the same height.
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    new RowClickFilter(list_, [this](int row, const QPoint& at, const QRect& rect) {
        // The click arrives relative to its row, but the button areas are computed from the row's
        // rectangle in the view. Adding the row's corner brings both into one system: (300, 20) in
        // a row whose top left is (0, 144) becomes (300, 164).
        const QPoint inView = at + rect.topLeft();
        if (row < 0 || row >= model_->rowCount()) return;
        // A copy, because the actions below can lead to new rows, which would leave a reference
        // into the model dangling.
        const FsMessage message = model_->rowAt(row);
        if (DocRowDelegate::shareButton(rect).contains(inView)) {
            // Nobody waits for the share, so shareDoc() takes its message by value: the coroutine
            // keeps its own copy after this handler has returned.
            base::runDetached(shareDoc(message), QStringLiteral("[docs] share "));
        } else if (DocRowDelegate::openButton(rect).contains(inView)) {
            openInChat(message);
        } else {
            tapRow(row);
        }
    });
    stack_->addWidget(list_);
    stack_->addWidget(empty_);
    column->addWidget(stack_, 1);

    connect(searchField_, &ui::SearchField::textChanged, state_, &DocsState::setSearch);
    connect(state_, &DocsState::changed, this, &DocsTab::rebuild);
    // Sender records are not part of the model's rows, so their arrival causes no dataChanged; a
    // repaint of the viewport is enough to show them.
    connect(senders_, &UserLookups::userChanged, list_->viewport(), qOverload<>(&QWidget::update));
    // The first rebuild sets the page and its texts before any data is there. Starting comes after
    // the connections, so a change signalled from within start() is not lost.
    rebuild();
    state_->start();
}

QAbstractButton* DocsTab::chip(DocFilter filter) const {
    // Relies on chips_ having been filled in the order of DocsTexts::chips(): the index found in
    // one list is used in the other. A filter without a chip gives null.
    const QList<DocFilterChip> all = DocsTexts::chips();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].filter == filter) return chips_.value(i);
    }
    return nullptr;
}

bool DocsTab::showsEmptyState() const {
    return stack_->currentWidget() == empty_;
}

void DocsTab::rebuild() {
    const QList<FsMessage> shown = state_->filtered();
    // The model compares the new rows with the old by key, so rows that stay keep the scroll
    // position, and an unchanged message is not announced as changed.
    model_->setRows(std::vector<FsMessage>(shown.begin(), shown.end()));
    for (QAbstractButton* chip : chips_) chip->setChecked(false);
    // The chips are exclusive, so checking this one unchecks the rest. Following the state rather
    // than the click also covers a filter set by code.
    if (QAbstractButton* current = chip(state_->filter())) current->setChecked(true);
    if (shown.isEmpty()) {
        const auto [title, text] = DocsTexts::emptyTexts(state_->search(), state_->filter());
        empty_->setTexts(title, text);
        stack_->setCurrentWidget(empty_);
    } else {
        stack_->setCurrentWidget(list_);
    }
    // The delegate also reads from state_, whose chats can change while the messages stay equal.
    // The model reports nothing then, so the whole viewport is repainted.
    list_->viewport()->update();
}

// Public, so it checks the row itself instead of relying on the click handler. For an image the
// gallery callback gets all rows now shown, of whatever kind, plus the tapped one; other kinds go
// to the attachment callback alone. If the callback is empty, the tap does nothing.
void DocsTab::tapRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const FsMessage message = model_->rowAt(row);
    if (message.type == FsMsgType::Image) {
        const std::vector<FsMessage>& rows = model_->rows();
        if (openGallery_) openGallery_(this, QList<FsMessage>(rows.begin(), rows.end()), message);
    } else if (openAttachment_) {
        openAttachment_(this, message);
    }
}

QCoro::Task<> DocsTab::shareDoc(FsMessage message) {
    // The tab can be destroyed while the share is pending. The guarded pointer turns null then,
    // and both paths after the co_await check it before touching a member.
    QPointer<DocsTab> self(this);
    const QString link = DocsTexts::shareLink(message);
    if (link.isEmpty()) co_return;
    const QString name = DocsTexts::shareName(message);
    try {
        const platform::ShareOutcome outcome =
            co_await platform::ShareSheet::instance().shareText(name + u'\n' + link, name);
        // Only the clipboard outcome gets a message here; any other outcome that does not throw
        // ends silently.
        if (self && outcome == platform::ShareOutcome::copiedToClipboard)
            showSnack(QStringLiteral("Copied to clipboard"));
    } catch (const std::exception& e) {
        if (self) showSnack(failureText(FailedAction::Share, e));
    }
}

void DocsTab::openInChat(const FsMessage& message) {
    // The label is worked out at the moment of the click from the state's current chat, which may
    // be absent if the chat has left the list.
    const ChatRouteArgs chat{message.chatId, DocsTexts::chatLabel(state_->chatOf(message.chatId))};
    ui::Navigator::require(this).push(route_paths::kChat, chat.toExtra());
}

void DocsTab::showSnack(const QString& text) {
    ui::SnackBarHost::of(this).showMessage(text);
}
